#include "platform/script/Interpreter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>

#include "platform/script/Parser.h"

namespace script {

using namespace Qt::StringLiterals;
using namespace ast;

namespace {

constexpr int kMaxDepth = 1200;

std::shared_ptr<Object> selfReference(ClassInstance *me)
{
    return me->self();
}

bool writtenConstant(const Expr &e)
{
    return e.kind == Expr::Kind::Literal && static_cast<const LiteralExpr &>(e).asWritten;
}

struct DepthGuard
{
    explicit DepthGuard(int &depth)
        : m_depth(depth)
    {
        if (++m_depth > kMaxDepth) {
            --m_depth;
            raise(err::OutOfStack);
        }
    }
    ~DepthGuard() { --m_depth; }
    int &m_depth;
};

struct FrameGuard
{
    FrameGuard(Interpreter::Frame *&current, Interpreter::Frame *next)
        : m_current(current)
        , m_saved(current)
    {
        m_current = next;
    }
    ~FrameGuard() { m_current = m_saved; }
    Interpreter::Frame *&m_current;
    Interpreter::Frame *m_saved;
};

std::vector<std::int32_t> subscripts(std::span<Variant> args)
{
    std::vector<std::int32_t> result;
    result.reserve(args.size());
    for (const Variant &a : args)
        result.push_back(a.toLong());
    return result;
}

std::shared_ptr<ArrayData> makeArray(const std::vector<std::int32_t> &upper)
{
    auto array = std::make_shared<ArrayData>();
    array->upper = upper;
    std::size_t count = upper.empty() ? 0 : 1; // "Dim a()": no dimensions, no elements
    for (std::int32_t u : upper) {
        if (u < -1)
            raise(err::SubscriptOutOfRange);
        count *= static_cast<std::size_t>(u + 1);
        if (count > 50'000'000)
            raise(err::OutOfMemory);
    }
    array->items.resize(count);
    return array;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scope used while resolving names.

struct Interpreter::Scope
{
    Procedure *proc = nullptr; // null at module level
    ClassDef *cls = nullptr; // class of the procedure
    bool optionExplicit = false;
    bool dynamic = false; // Execute/Eval inside a running procedure: no new locals
    int forLoops = 0; // For and For Each loops around the statement being resolved
    int doLoops = 0; // Do and While loops around it
};

namespace {
constexpr std::size_t kMemoryReserve = 1 << 20;
} // namespace

Interpreter::Interpreter()
    : m_err(std::make_shared<ErrObject>())
    , m_initialRegion(detail::region())
{
    m_memoryReserve.reset(new char[kMemoryReserve]);
    // The error texts are built now, not first when memory has run out.
    describe(err::OutOfMemory);
}

void Interpreter::releaseMemoryReserve()
{
    m_memoryReserve.reset();
}

void Interpreter::restoreMemoryReserve()
{
    if (!m_memoryReserve)
        m_memoryReserve.reset(new (std::nothrow) char[kMemoryReserve]);
}

void Interpreter::setRegion(detail::Region region)
{
    detail::setRegion(region);
    m_regionChanged = true;
}

Interpreter::~Interpreter()
{
    // Release script objects first, while the interpreter and the host objects still exist, so
    // that Class_Terminate can run and use them.
    for (Variant &v : m_globals) {
        if (v.isObject() && dynamic_cast<ClassInstance *>(v.objectValue().get()))
            v = Variant();
    }
    for (Variant &v : m_globals)
        v = Variant();
    // A SetLocale of the code ends with it.
    if (m_regionChanged)
        detail::setRegion(m_initialRegion);
}

void Interpreter::registerObject(const QString &progId, ObjectFactory factory)
{
    m_factories.insert(progId.toLower(), std::move(factory));
}

std::shared_ptr<Object> Interpreter::createObject(const QString &progId)
{
    const auto it = m_factories.constFind(progId.trimmed().toLower());
    if (it == m_factories.cend())
        raise(err::CannotCreateObject);
    return (*it)();
}

std::shared_ptr<Object> Interpreter::errValue()
{
    return m_err;
}

int Interpreter::globalSlot(const QString &lower, bool create)
{
    const auto it = m_globalIndex.constFind(lower);
    if (it != m_globalIndex.cend())
        return *it;
    if (!create)
        return -1;
    const int slot = static_cast<int>(m_globals.size());
    m_globals.emplace_back();
    m_globalIndex.insert(lower, slot);
    return slot;
}

void Interpreter::addObject(const QString &name, std::shared_ptr<Object> object)
{
    const int slot = globalSlot(name.toLower(), true);
    m_globals[static_cast<std::size_t>(slot)] = Variant(std::move(object));
    m_namedItems.insert(slot);
}

bool Interpreter::hasProcedure(const QString &name) const
{
    return m_procedures.contains(name.toLower());
}

// ---------------------------------------------------------------------------------------------
// Compilation

void Interpreter::addCode(const QString &code, int firstLine)
{
    std::unique_ptr<Module> module;
    try {
        module = Parser(code, firstLine).parseModule();
    } catch (const std::bad_alloc &) {
        releaseMemoryReserve();
        throw Error(Error::Phase::Compile, err::OutOfMemory, describe(err::OutOfMemory));
    }
    Scope scope;
    scope.optionExplicit = module->optionExplicit || m_optionExplicit;
    m_optionExplicit = scope.optionExplicit;
    Module &ref = compileModule(std::move(module), scope);

    Frame frame;
    FrameGuard guard(m_frame, &frame);
    // Constants of the module are known before its first statement runs.
    for (const StmtPtr &stmt : ref.statements) {
        if (stmt->kind == Stmt::Kind::Const)
            exec(*stmt, frame);
    }
    execBlock(ref.statements, frame);
}

Module &Interpreter::compileModule(std::unique_ptr<Module> module, Scope &scope)
{
    // The module is kept even when it fails to compile: global slots it created stay valid.
    Module &ref = *module;
    m_modules.push_back(std::move(module));
    try {
        declareModule(ref, scope);
        resolveModule(ref, scope);
    } catch (...) {
        // Nothing of a module that does not compile can be called.
        for (auto &proc : ref.procedures) {
            if (m_procedures.value(proc->lower) == proc.get())
                m_procedures.remove(proc->lower);
        }
        for (auto &cls : ref.classes) {
            if (m_classes.value(cls->lower) == cls.get())
                m_classes.remove(cls->lower);
        }
        throw;
    }
    return ref;
}

void Interpreter::declareModule(Module &module, Scope &)
{
    for (auto &cls : module.classes) {
        if (m_classes.contains(cls->lower) || m_procedures.contains(cls->lower))
            throw Error(Error::Phase::Compile, err::NameRedefined, describe(err::NameRedefined),
                cls->line, cls->name);
        m_classes.insert(cls->lower, cls.get());
    }
    for (auto &proc : module.procedures) {
        if (m_classes.contains(proc->lower))
            throw Error(Error::Phase::Compile, err::NameRedefined, describe(err::NameRedefined),
                proc->line, proc->name);
        m_procedures.insert(proc->lower, proc.get());
    }
    // Module-level declarations.
    for (auto &stmt : module.statements) {
        if (stmt->kind == Stmt::Kind::Dim) {
            for (auto &var : static_cast<DimStmt &>(*stmt).vars)
                globalSlot(var.name->lower, true);
        } else if (stmt->kind == Stmt::Kind::Const) {
            for (auto &item : static_cast<ConstStmt &>(*stmt).items)
                m_constants.insert(globalSlot(item.first->lower, true));
        }
    }
}

void Interpreter::resolveModule(Module &module, Scope &scope)
{
    resolveBlock(module.statements, scope);
    for (auto &proc : module.procedures)
        resolveProcedure(*proc);
    for (auto &cls : module.classes) {
        for (auto &proc : cls->procedures)
            resolveProcedure(*proc);
    }
}

void Interpreter::collectDims(const Block &block, Procedure &proc)
{
    auto declare = [&](const QString &lower) {
        if (!proc.locals.contains(lower))
            proc.locals.insert(lower, proc.localCount++);
    };
    for (const StmtPtr &stmt : block) {
        switch (stmt->kind) {
        case Stmt::Kind::Dim:
            for (auto &var : static_cast<const DimStmt &>(*stmt).vars)
                declare(var.name->lower);
            break;
        case Stmt::Kind::Const:
            for (auto &item : static_cast<const ConstStmt &>(*stmt).items) {
                declare(item.first->lower);
                proc.constants.insert(proc.locals.value(item.first->lower));
            }
            break;
        case Stmt::Kind::If: {
            const auto &s = static_cast<const IfStmt &>(*stmt);
            for (const auto &branch : s.branches)
                collectDims(branch.second, proc);
            collectDims(s.elseBlock, proc);
            break;
        }
        case Stmt::Kind::Select: {
            const auto &s = static_cast<const SelectStmt &>(*stmt);
            for (const auto &c : s.cases)
                collectDims(c.second, proc);
            collectDims(s.elseBlock, proc);
            break;
        }
        case Stmt::Kind::For:
            collectDims(static_cast<const ForStmt &>(*stmt).body, proc);
            break;
        case Stmt::Kind::ForEach:
            collectDims(static_cast<const ForEachStmt &>(*stmt).body, proc);
            break;
        case Stmt::Kind::Do:
            collectDims(static_cast<const DoStmt &>(*stmt).body, proc);
            break;
        case Stmt::Kind::With:
            collectDims(static_cast<const WithStmt &>(*stmt).body, proc);
            break;
        default:
            break;
        }
    }
}

void Interpreter::resolveProcedure(Procedure &proc)
{
    if (proc.resolved)
        return;
    proc.resolved = true;
    for (const Param &p : proc.params)
        proc.locals.insert(p.lower, proc.localCount++);
    if (proc.kind == Procedure::Kind::Function || proc.kind == Procedure::Kind::PropertyGet) {
        proc.resultSlot = proc.localCount++;
    }
    collectDims(proc.body, proc);
    Scope scope;
    scope.proc = &proc;
    scope.cls = proc.owner;
    scope.optionExplicit = m_optionExplicit;
    resolveBlock(proc.body, scope);
}

void Interpreter::resolveBlock(Block &block, Scope &scope)
{
    for (StmtPtr &stmt : block)
        resolveStmt(*stmt, scope);
}

void Interpreter::resolveStmt(Stmt &stmt, Scope &scope)
{
    switch (stmt.kind) {
    case Stmt::Kind::Call:
        resolveExpr(static_cast<CallStmt &>(stmt).target.get(), scope);
        break;
    case Stmt::Kind::Assign: {
        auto &s = static_cast<AssignStmt &>(stmt);
        resolveExpr(s.target.get(), scope);
        resolveExpr(s.value.get(), scope);
        break;
    }
    case Stmt::Kind::Dim:
    case Stmt::Kind::ReDim: {
        auto &vars = stmt.kind == Stmt::Kind::Dim ? static_cast<DimStmt &>(stmt).vars
                                                  : static_cast<ReDimStmt &>(stmt).vars;
        for (DimVar &var : vars) {
            if (!scope.proc && stmt.kind == Stmt::Kind::Dim && !scope.dynamic)
                globalSlot(var.name->lower, true);
            const bool saved = scope.optionExplicit;
            if (stmt.kind == Stmt::Kind::Dim)
                scope.optionExplicit = false; // declaring it
            resolveName(*var.name, scope);
            scope.optionExplicit = saved;
            for (auto &b : var.bounds)
                resolveExpr(b.get(), scope);
        }
        break;
    }
    case Stmt::Kind::Erase:
        for (auto &t : static_cast<EraseStmt &>(stmt).targets)
            resolveExpr(t.get(), scope);
        break;
    case Stmt::Kind::Const:
        for (auto &item : static_cast<ConstStmt &>(stmt).items) {
            if (!scope.proc && !scope.dynamic)
                globalSlot(item.first->lower, true);
            const bool saved = scope.optionExplicit;
            scope.optionExplicit = false;
            resolveName(*item.first, scope);
            scope.optionExplicit = saved;
            resolveExpr(item.second.get(), scope);
        }
        break;
    case Stmt::Kind::If: {
        auto &s = static_cast<IfStmt &>(stmt);
        for (auto &branch : s.branches) {
            resolveExpr(branch.first.get(), scope);
            resolveBlock(branch.second, scope);
        }
        resolveBlock(s.elseBlock, scope);
        break;
    }
    case Stmt::Kind::Select: {
        auto &s = static_cast<SelectStmt &>(stmt);
        resolveExpr(s.subject.get(), scope);
        for (auto &c : s.cases) {
            for (CaseTest &t : c.first)
                resolveExpr(t.value.get(), scope);
            resolveBlock(c.second, scope);
        }
        resolveBlock(s.elseBlock, scope);
        break;
    }
    case Stmt::Kind::For: {
        auto &s = static_cast<ForStmt &>(stmt);
        resolveExpr(s.counter.get(), scope);
        resolveExpr(s.from.get(), scope);
        resolveExpr(s.to.get(), scope);
        resolveExpr(s.step.get(), scope);
        ++scope.forLoops;
        resolveBlock(s.body, scope);
        --scope.forLoops;
        break;
    }
    case Stmt::Kind::ForEach: {
        auto &s = static_cast<ForEachStmt &>(stmt);
        resolveExpr(s.element.get(), scope);
        resolveExpr(s.collection.get(), scope);
        ++scope.forLoops;
        resolveBlock(s.body, scope);
        --scope.forLoops;
        break;
    }
    case Stmt::Kind::Do: {
        auto &s = static_cast<DoStmt &>(stmt);
        resolveExpr(s.condition.get(), scope);
        const int doLoops = scope.doLoops;
        if (!s.whileWend)
            ++scope.doLoops;
        resolveBlock(s.body, scope);
        scope.doLoops = doLoops;
        break;
    }
    case Stmt::Kind::With: {
        auto &s = static_cast<WithStmt &>(stmt);
        resolveExpr(s.object.get(), scope);
        resolveBlock(s.body, scope);
        break;
    }
    case Stmt::Kind::Exit: {
        const auto &s = static_cast<ExitStmt &>(stmt);
        using W = ExitStmt::What;
        bool ok = true;
        if (s.what == W::Sub)
            ok = scope.proc && scope.proc->kind == Procedure::Kind::Sub;
        else if (s.what == W::Function)
            ok = scope.proc && scope.proc->kind == Procedure::Kind::Function;
        else if (s.what == W::For)
            ok = scope.forLoops > 0;
        else if (s.what == W::Do)
            ok = scope.doLoops > 0;
        else if (s.what == W::Property)
            ok = scope.proc && scope.proc->kind != Procedure::Kind::Sub
                && scope.proc->kind != Procedure::Kind::Function;
        if (!ok)
            throw Error(Error::Phase::Compile, err::InvalidExit, describe(err::InvalidExit), s.line,
                u"Exit"_s);
        break;
    }
    default:
        break;
    }
}

void Interpreter::resolveExpr(Expr *expr, Scope &scope)
{
    if (!expr)
        return;
    switch (expr->kind) {
    case Expr::Kind::Name: {
        auto &name = static_cast<NameExpr &>(*expr);
        resolveName(name, scope);
        for (auto &a : name.args)
            resolveExpr(a.get(), scope);
        break;
    }
    case Expr::Kind::Member: {
        auto &member = static_cast<MemberExpr &>(*expr);
        resolveExpr(member.object.get(), scope);
        for (auto &a : member.args)
            resolveExpr(a.get(), scope);
        break;
    }
    case Expr::Kind::Index: {
        auto &index = static_cast<IndexExpr &>(*expr);
        resolveExpr(index.target.get(), scope);
        for (auto &a : index.args)
            resolveExpr(a.get(), scope);
        break;
    }
    case Expr::Kind::Unary:
        resolveExpr(static_cast<UnaryExpr &>(*expr).operand.get(), scope);
        break;
    case Expr::Kind::Binary: {
        auto &b = static_cast<BinaryExpr &>(*expr);
        resolveExpr(b.lhs.get(), scope);
        resolveExpr(b.rhs.get(), scope);
        break;
    }
    case Expr::Kind::New: {
        auto &n = static_cast<NewExpr &>(*expr);
        n.resolved = m_classes.value(n.className, nullptr);
        break;
    }
    case Expr::Kind::Me:
        break; // outside a class: the module itself
    default:
        break;
    }
}

// Name lookup: locals, the class's own members, module variables, procedures, constants and
// the runtime library; anything else is a new variable unless Option Explicit is on.
void Interpreter::resolveName(NameExpr &name, Scope &scope)
{
    const QString &n = name.lower;
    if (Procedure *proc = scope.proc) {
        const bool isResult = proc->resultSlot >= 0 && n == proc->lower;
        if (isResult && !name.hasParens) {
            name.binding = Binding::Local;
            name.slot = proc->resultSlot;
            return;
        }
        if (!isResult) {
            const auto it = proc->locals.constFind(n);
            if (it != proc->locals.cend()) {
                name.binding = Binding::Local;
                name.slot = *it;
                name.isConstant = proc->constants.contains(*it);
                return;
            }
        }
    }
    if (ClassDef *cls = scope.cls) {
        const auto field = cls->fieldIndex.constFind(n);
        if (field != cls->fieldIndex.cend()) {
            name.binding = Binding::Field;
            name.slot = *field;
            return;
        }
        const auto member = cls->members.constFind(n);
        if (member != cls->members.cend()) {
            name.binding = Binding::Method;
            return;
        }
    }
    const int global = globalSlot(n, false);
    if (global >= 0) {
        name.binding = Binding::Global;
        name.slot = global;
        name.global = &m_globals[static_cast<std::size_t>(name.slot)];
        name.isConstant = m_constants.contains(global);
        return;
    }
    if (Procedure *proc = m_procedures.value(n, nullptr)) {
        name.binding = Binding::Procedure;
        name.procedure = proc;
        return;
    }
    if (n == u"err"_s) {
        name.binding = Binding::Constant;
        name.constant = Variant(std::static_pointer_cast<Object>(m_err));
        return;
    }
    if (findConstant(n, name.constant)) {
        name.binding = Binding::Constant;
        return;
    }
    if (const Builtin *builtin = findBuiltin(n)) {
        name.binding = Binding::Builtin;
        name.builtin = builtin;
        return;
    }
    if (scope.optionExplicit) {
        name.binding = Binding::Undefined;
        return;
    }
    if (scope.proc && !scope.dynamic) {
        name.binding = Binding::Local;
        name.slot = scope.proc->localCount++;
        scope.proc->locals.insert(n, name.slot);
        return;
    }
    name.binding = Binding::Global;
    name.slot = globalSlot(n, true);
    name.global = &m_globals[static_cast<std::size_t>(name.slot)];
}

// ---------------------------------------------------------------------------------------------
// Statements

Interpreter::Flow Interpreter::execBlock(const Block &block, Frame &frame)
{
    for (const StmtPtr &stmt : block) {
        if (!m_memoryReserve) [[unlikely]]
            restoreMemoryReserve();
        try {
            const Flow flow = exec(*stmt, frame);
            if (flow != Flow::Normal)
                return flow;
        } catch (Interrupted &) {
            throw;
        } catch (Error &e) {
            if (e.line() == 0)
                e.setLine(stmt->line);
            if (!frame.resumeNext || e.phase() == Error::Phase::Compile)
                throw;
            m_err->set(e);
        } catch (const std::bad_alloc &) {
            // Memory ran out (a string or collection grown without bound): error 7, which
            // the code may trap like any other.
            releaseMemoryReserve();
            Error e(Error::Phase::Run, err::OutOfMemory, describe(err::OutOfMemory), stmt->line);
            if (!frame.resumeNext)
                throw e;
            m_err->set(e);
        } catch (const std::length_error &) {
            releaseMemoryReserve();
            Error e(Error::Phase::Run, err::OutOfMemory, describe(err::OutOfMemory), stmt->line);
            if (!frame.resumeNext)
                throw e;
            m_err->set(e);
        }
    }
    return Flow::Normal;
}

// An error raised by the header of a block statement (If condition, For bounds, With object)
// under On Error Resume Next: recorded, and the block goes on as VBScript goes on to the next
// statement. Returns false when the error must propagate.
bool Interpreter::trapped(Error &error, int line, Frame &frame)
{
    if (!frame.resumeNext || error.phase() == Error::Phase::Compile)
        return false;
    if (error.line() == 0)
        error.setLine(line);
    m_err->set(error);
    return true;
}

Interpreter::Flow Interpreter::exec(const Stmt &stmt, Frame &frame)
{
    switch (stmt.kind) {
    case Stmt::Kind::Assign: {
        const auto &s = static_cast<const AssignStmt &>(stmt);
        if (!s.isSet && s.value->kind == Expr::Kind::Binary
            && static_cast<const BinaryExpr &>(*s.value).op == ops::BinaryOp::Concat
            && appendInPlace(s, frame))
            return Flow::Normal;
        assign(*s.target, eval(*s.value, frame), s.isSet, frame);
        return Flow::Normal;
    }
    case Stmt::Kind::Call:
        execCall(*static_cast<const CallStmt &>(stmt).target, frame);
        return Flow::Normal;
    case Stmt::Kind::If: {
        const auto &s = static_cast<const IfStmt &>(stmt);
        for (const auto &branch : s.branches) {
            bool taken = true; // a condition that raised runs its Then part
            try {
                taken = condition(*branch.first, frame);
            } catch (const Interrupted &) {
                throw;
            } catch (Error &e) {
                if (!trapped(e, branch.first->line, frame))
                    throw;
            }
            if (taken)
                return execBlock(branch.second, frame);
        }
        return execBlock(s.elseBlock, frame);
    }
    case Stmt::Kind::For:
        return execFor(static_cast<const ForStmt &>(stmt), frame);
    case Stmt::Kind::ForEach:
        return execForEach(static_cast<const ForEachStmt &>(stmt), frame);
    case Stmt::Kind::Do:
        return execDo(static_cast<const DoStmt &>(stmt), frame);
    case Stmt::Kind::Select:
        return execSelect(static_cast<const SelectStmt &>(stmt), frame);
    case Stmt::Kind::Dim:
        execDim(static_cast<const DimStmt &>(stmt).vars, frame, false, false);
        return Flow::Normal;
    case Stmt::Kind::ReDim: {
        const auto &s = static_cast<const ReDimStmt &>(stmt);
        execDim(s.vars, frame, true, s.preserve);
        return Flow::Normal;
    }
    case Stmt::Kind::Erase:
        for (const ExprPtr &t : static_cast<const EraseStmt &>(stmt).targets) {
            Variant *v = variableRef(*t, frame);
            if (!v)
                raise(err::TypeMismatch);
            if (!v->isArray())
                raise(err::TypeMismatch);
            if (v->arrayValue()->locks > 0)
                raise(err::ArrayLocked);
            if (!v->arrayValue()->fixed) {
                // A dynamic array loses its storage.
                *v = Variant(makeArray({}));
                continue;
            }
            // A fixed array keeps its dimensions; its elements are emptied.
            ArrayData &array = v->mutableArray();
            for (Variant &item : array.items)
                item = Variant();
        }
        return Flow::Normal;
    case Stmt::Kind::Const:
        for (const auto &item : static_cast<const ConstStmt &>(stmt).items) {
            Variant *v = variableRef(*item.first, frame);
            if (v)
                *v = eval(*item.second, frame);
        }
        return Flow::Normal;
    case Stmt::Kind::Exit: {
        const auto what = static_cast<const ExitStmt &>(stmt).what;
        if (what == ExitStmt::What::Do)
            return Flow::ExitDo;
        if (what == ExitStmt::What::For)
            return Flow::ExitFor;
        return Flow::ExitProc;
    }
    case Stmt::Kind::OnError:
        frame.resumeNext = static_cast<const OnErrorStmt &>(stmt).resumeNext;
        m_err->clear();
        return Flow::Normal;
    case Stmt::Kind::With: {
        const auto &s = static_cast<const WithStmt &>(stmt);
        Variant object;
        try {
            object = eval(*s.object, frame);
            if (!object.isObject())
                raise(err::ObjectRequired);
        } catch (const Interrupted &) {
            throw;
        } catch (Error &e) {
            if (!trapped(e, s.line, frame))
                throw;
        }
        frame.with.push_back(std::move(object));
        struct Pop
        {
            std::vector<Variant> &stack;
            ~Pop() { stack.pop_back(); }
        } pop { frame.with };
        return execBlock(s.body, frame);
    }
    case Stmt::Kind::Nop:
        return Flow::Normal;
    }
    return Flow::Normal;
}

// s = s & x on a string variable appends in place instead of copying s every time.
bool Interpreter::appendInPlace(const AssignStmt &s, Frame &frame)
{
    const auto &concat = static_cast<const BinaryExpr &>(*s.value);
    if (concat.op != ops::BinaryOp::Concat || s.target->kind != Expr::Kind::Name
        || concat.lhs->kind != Expr::Kind::Name)
        return false;
    const auto &target = static_cast<const NameExpr &>(*s.target);
    const auto &source = static_cast<const NameExpr &>(*concat.lhs);
    if (target.hasParens || source.hasParens || target.binding != source.binding
        || target.slot != source.slot
        || (target.binding != Binding::Local && target.binding != Binding::Global))
        return false;
    Variant *slot = variableRef(target, frame);
    if (!slot->isString())
        return false;
    const Variant rhs = eval(*concat.rhs, frame);
    slot = variableRef(target, frame);
    if (!slot->isString()) {
        // The right side changed the variable.
        assign(target, ops::concat(*slot, rhs), false, frame);
        return true;
    }
    if (!rhs.isNull()) {
        const QString tail = rhs.isString() ? rhs.stringValue()
                                            : ops::concat(Variant(QString()), rhs).stringValue();
        ops::checkStringLength(slot->stringValue().size() + tail.size());
        slot->mutableString() += tail;
    }
    return true;
}

bool Interpreter::condition(const Expr &expr, Frame &frame)
{
    const Variant v = eval(expr, frame);
    if (v.type() == VarType::Boolean)
        return v.boolValue();
    if (v.isNull())
        return false;
    return v.toBool();
}

Interpreter::Flow Interpreter::execFor(const ForStmt &s, Frame &frame)
{
    Variant *counter = variableRef(*s.counter, frame);
    if (!counter)
        raise(err::IllegalAssignment);
    Variant from;
    Variant to;
    Variant step;
    try {
        from = eval(*s.from, frame).toNumber();
        to = eval(*s.to, frame).toNumber();
        step = s.step ? eval(*s.step, frame).toNumber() : Variant(std::int16_t(1));
        if (from.isNull() || to.isNull() || step.isNull())
            raise(err::InvalidNull);
    } catch (const Interrupted &) {
        throw;
    } catch (Error &e) {
        if (!trapped(e, s.line, frame))
            throw;
        // Resumed into the body of a loop that never started: the body runs once, then Next
        // finds no loop to continue.
        const Flow flow = execBlock(s.body, frame);
        if (flow == Flow::ExitProc || flow == Flow::ExitDo)
            return flow;
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        raise(92);
    }
    auto isInt = [](const Variant &v) {
        return v.type() == VarType::Integer || v.type() == VarType::Long
            || v.type() == VarType::Byte;
    };
    if (isInt(from) && isInt(to) && isInt(step)) {
        const bool useLong = from.type() == VarType::Long || to.type() == VarType::Long
            || step.type() == VarType::Long;
        std::int64_t i = from.toLong();
        const std::int64_t end = to.toLong();
        const std::int64_t st = step.toLong();
        auto store = [&] {
            if (useLong || i < -32768 || i > 32767)
                *counter = Variant(static_cast<std::int32_t>(i));
            else
                *counter = Variant(static_cast<std::int16_t>(i));
        };
        store();
        for (;;) {
            if (st >= 0 ? i > end : i < end)
                break;
            const Flow flow = execBlock(s.body, frame);
            if (flow == Flow::ExitFor)
                break;
            if (flow == Flow::ExitProc || flow == Flow::ExitDo)
                return flow;
            checkInterrupt();
            counter = variableRef(*s.counter, frame);
            const VarType t = counter->type();
            if (t == VarType::Long)
                i = counter->longValue();
            else if (t == VarType::Integer)
                i = counter->intValue();
            else
                i = static_cast<std::int64_t>(counter->toDouble());
            i += st;
            if (i > 2147483647LL || i < -2147483648LL)
                raise(err::Overflow);
            store();
        }
        return Flow::Normal;
    }
    const double end = to.toDouble();
    const double st = step.toDouble();
    *counter = from;
    for (;;) {
        const double value = counter->toDouble();
        if (st >= 0 ? value > end : value < end)
            break;
        const Flow flow = execBlock(s.body, frame);
        if (flow == Flow::ExitFor)
            break;
        if (flow == Flow::ExitProc || flow == Flow::ExitDo)
            return flow;
        checkInterrupt();
        counter = variableRef(*s.counter, frame);
        *counter = ops::add(*counter, step);
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execForEach(const ForEachStmt &s, Frame &frame)
{
    const Variant collection = eval(*s.collection, frame);
    std::vector<Variant> items;
    if (collection.isArray()) {
        items = collection.arrayValue()->items;
    } else if (collection.isObject()) {
        if (!collection.objectValue())
            raise(err::ObjectRequired);
        items = collection.objectValue()->enumerate();
    } else {
        raise(err::NotACollection);
    }
    for (Variant &item : items) {
        Variant *element = variableRef(*s.element, frame);
        if (!element)
            raise(err::IllegalAssignment);
        *element = std::move(item);
        const Flow flow = execBlock(s.body, frame);
        if (flow == Flow::ExitFor)
            break;
        if (flow == Flow::ExitProc || flow == Flow::ExitDo)
            return flow;
        checkInterrupt();
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execDo(const DoStmt &s, Frame &frame)
{
    using T = DoStmt::Test;
    // A test that raises under On Error Resume Next goes on into the body when it heads the
    // loop and leaves the loop when it ends it (the statement after it).
    auto test = [&](bool onError) {
        try {
            const bool value = condition(*s.condition, frame);
            return s.test == T::PreWhile || s.test == T::PostWhile ? value : !value;
        } catch (const Interrupted &) {
            throw;
        } catch (Error &e) {
            if (!trapped(e, s.condition->line, frame))
                throw;
            return onError;
        }
    };
    for (;;) {
        if ((s.test == T::PreWhile || s.test == T::PreUntil) && !test(true))
            break;
        const Flow flow = execBlock(s.body, frame);
        if (flow == Flow::ExitDo && !s.whileWend)
            break;
        if (flow != Flow::Normal)
            return flow;
        checkInterrupt();
        if ((s.test == T::PostWhile || s.test == T::PostUntil) && !test(false))
            break;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execSelect(const SelectStmt &s, Frame &frame)
{
    Variant subject;
    try {
        subject = eval(*s.subject, frame);
    } catch (const Interrupted &) {
        throw;
    } catch (Error &e) {
        if (!trapped(e, s.line, frame))
            throw;
    }
    // The subject is evaluated once into a temporary: no constant of its own in comparisons.
    const bool subjectLiteral = false;
    for (const auto &[tests, block] : s.cases) {
        for (const CaseTest &test : tests) {
            try {
                const Variant value = eval(*test.value, frame);
                const bool match
                    = ops::compare(subject, value, subjectLiteral, writtenConstant(*test.value))
                    == ops::Order::Equal;
                if (match)
                    return execBlock(block, frame);
            } catch (const Interrupted &) {
                throw;
            } catch (Error &e) {
                // A Case test that raised runs its block, as an If condition does.
                if (!trapped(e, test.value->line, frame))
                    throw;
                return execBlock(block, frame);
            }
        }
    }
    return execBlock(s.elseBlock, frame);
}

void Interpreter::execDim(const std::vector<DimVar> &vars, Frame &frame, bool reDim, bool preserve)
{
    for (const DimVar &var : vars) {
        Variant *slot = variableRef(*var.name, frame);
        if (!slot)
            raise(err::IllegalAssignment);
        if (!reDim) {
            if (var.bounds.empty()) {
                if (var.hasParens && !slot->isArray())
                    *slot = Variant(makeArray({}));
                continue;
            }
        }
        if (reDim && slot->isArray() && slot->arrayValue()->fixed)
            raise(err::ArrayLocked);
        std::vector<std::int32_t> upper;
        for (const ExprPtr &b : var.bounds)
            upper.push_back(eval(*b, frame).toLong());
        auto array = makeArray(upper);
        array->fixed = !reDim;
        if (reDim && preserve && slot->isArray()) {
            const ArrayData &old = *slot->arrayValue();
            if (old.locks > 0)
                raise(err::ArrayLocked);
            if (!old.upper.empty()) {
                if (old.upper.size() != upper.size())
                    raise(err::SubscriptOutOfRange);
                for (std::size_t d = 0; d + 1 < upper.size(); ++d) {
                    if (old.upper[d] != upper[d])
                        raise(err::SubscriptOutOfRange);
                }
                // Only the last dimension may change: copy the common prefix of elements.
                const std::size_t count = std::min(old.items.size(), array->items.size());
                for (std::size_t i = 0; i < count; ++i)
                    array->items[i] = old.items[i];
            }
        } else if (slot->isArray() && slot->arrayValue()->locks > 0) {
            raise(err::ArrayLocked);
        }
        *slot = Variant(std::move(array));
    }
}

void Interpreter::storeTo(Variant &slot, Variant value, bool isSet)
{
    if (isSet) {
        if (!value.isObject())
            raise(err::ObjectRequired);
    } else if (value.isObject()) {
        value = value.dereferenced();
    }
    // Let on a variable that holds an object replaces the variable's value, as in VBScript.
    slot = std::move(value);
}

void Interpreter::assign(const Expr &target, Variant value, bool isSet, Frame &frame)
{
    switch (target.kind) {
    case Expr::Kind::Name: {
        const auto &name = static_cast<const NameExpr &>(target);
        if (name.isConstant)
            raise(err::IllegalAssignment);
        if (name.args.empty() && !name.hasParens) {
            switch (name.binding) {
            case Binding::Local:
                storeTo(*frame.vars[name.slot], std::move(value), isSet);
                return;
            case Binding::Global: {
                Variant &slot = *name.global;
                if (!isSet && slot.isObject() && slot.objectValue()
                    && m_namedItems.contains(name.slot)) {
                    // A named object of the program is no variable: Combo1 = "text" sets its
                    // default property.
                    slot.objectValue()->put(
                        QString(), {}, value.isObject() ? value.dereferenced() : value, false);
                    return;
                }
                storeTo(slot, std::move(value), isSet);
                return;
            }
            case Binding::Field:
                storeTo(frame.me->fields()[static_cast<std::size_t>(name.slot)], std::move(value),
                    isSet);
                return;
            case Binding::Method:
                assignMember(*frame.me, name.lower, {}, value, isSet);
                return;
            case Binding::Undefined:
                if (rebind(name)) {
                    assign(target, std::move(value), isSet, frame);
                    return;
                }
                raise(err::VariableUndefined);
            default:
                raise(err::IllegalAssignment);
            }
        }
        if (name.binding == Binding::Method) {
            assignMember(*frame.me, name.lower, evalArgs(name.args, frame), value, isSet);
            return;
        }
        Variant *slot = variableRef(target, frame);
        if (!slot) {
            if (name.binding == Binding::Undefined)
                raise(err::VariableUndefined);
            raise(err::IllegalAssignment);
        }
        std::vector<Variant> args = evalArgs(name.args, frame);
        if (slot->isArray()) {
            if (!isSet && value.isObject())
                value = value.dereferenced();
            if (isSet && !value.isObject())
                raise(err::ObjectRequired);
            ArrayData &array = slot->mutableArray();
            const std::vector<std::int32_t> subs = subscripts(args);
            array.items[array.flatIndex(subs)] = std::move(value);
            return;
        }
        if (slot->isObject()) {
            if (!slot->objectValue())
                raise(err::ObjectNotSet);
            slot->objectValue()->put(QString(), args, value, isSet);
            return;
        }
        raise(err::TypeMismatch);
    }
    case Expr::Kind::Member: {
        const auto &member = static_cast<const MemberExpr &>(target);
        const Variant object
            = member.object ? eval(*member.object, frame) : withObject(frame, target);
        if (!object.isObject())
            raise(err::ObjectRequired);
        if (!object.objectValue())
            raise(err::ObjectNotSet);
        std::vector<Variant> args = evalArgs(member.args, frame);
        if (auto *instance = dynamic_cast<ClassInstance *>(object.objectValue().get())) {
            assignMember(*instance, member.lower, args, value, isSet);
            return;
        }
        object.objectValue()->put(member.lower, args, value, isSet);
        return;
    }
    case Expr::Kind::Index: {
        const auto &index = static_cast<const IndexExpr &>(target);
        if (assignIntoArrays(index, value, isSet, frame))
            return;
        const Variant container = eval(*index.target, frame);
        std::vector<Variant> args = evalArgs(index.args, frame);
        if (container.isObject() && container.objectValue()) {
            container.objectValue()->put(QString(), args, value, isSet);
            return;
        }
        raise(err::IllegalAssignment);
    }
    default:
        raise(err::IllegalAssignment);
    }
}

void Interpreter::execCall(const Expr &target, Frame &frame)
{
    switch (target.kind) {
    case Expr::Kind::Name:
        evalName(static_cast<const NameExpr &>(target), frame, false);
        return;
    case Expr::Kind::Member:
        evalMember(static_cast<const MemberExpr &>(target), frame, false);
        return;
    case Expr::Kind::Index:
        evalIndex(static_cast<const IndexExpr &>(target), frame, false);
        return;
    default:
        eval(target, frame);
    }
}

// ---------------------------------------------------------------------------------------------
// Expressions

Variant Interpreter::eval(const Expr &expr, Frame &frame)
{
    switch (expr.kind) {
    case Expr::Kind::Literal:
        return static_cast<const LiteralExpr &>(expr).value;
    case Expr::Kind::Name: {
        const auto &name = static_cast<const NameExpr &>(expr);
        if (!name.hasParens) {
            if (name.binding == Binding::Local)
                return *frame.vars[name.slot];
            if (name.binding == Binding::Global)
                return *name.global;
        }
        return evalName(name, frame, true);
    }
    case Expr::Kind::Binary: {
        const auto &b = static_cast<const BinaryExpr &>(expr);
        const Variant lhs = eval(*b.lhs, frame);
        const Variant rhs = eval(*b.rhs, frame);
        switch (b.op) {
        case ops::BinaryOp::Add:
            return ops::add(lhs, rhs);
        case ops::BinaryOp::Subtract:
            return ops::subtract(lhs, rhs);
        case ops::BinaryOp::Multiply:
            return ops::multiply(lhs, rhs);
        case ops::BinaryOp::Modulo:
            return ops::modulo(lhs, rhs);
        case ops::BinaryOp::Concat:
            return ops::concat(lhs, rhs);
        case ops::BinaryOp::Equal:
        case ops::BinaryOp::NotEqual:
        case ops::BinaryOp::Less:
        case ops::BinaryOp::LessEqual:
        case ops::BinaryOp::Greater:
        case ops::BinaryOp::GreaterEqual:
            return ops::comparison(
                b.op, lhs, rhs, writtenConstant(*b.lhs), writtenConstant(*b.rhs));
        default:
            return ops::apply(b.op, lhs, rhs);
        }
    }
    case Expr::Kind::Unary: {
        const auto &u = static_cast<const UnaryExpr &>(expr);
        Variant v = eval(*u.operand, frame);
        if (u.op == UnaryExpr::Op::Negate)
            return ops::negate(v);
        if (u.op == UnaryExpr::Op::Not)
            return ops::logicalNot(v);
        return v;
    }
    case Expr::Kind::Member:
        return evalMember(static_cast<const MemberExpr &>(expr), frame, true);
    case Expr::Kind::Index:
        return evalIndex(static_cast<const IndexExpr &>(expr), frame, true);
    case Expr::Kind::New: {
        const auto &n = static_cast<const NewExpr &>(expr);
        return instantiate(n.className);
    }
    case Expr::Kind::Me:
        if (!frame.me)
            return Variant(moduleObject());
        return Variant(selfReference(frame.me));
    case Expr::Kind::Missing:
        return Variant::missing();
    }
    return Variant();
}

Variant Interpreter::instantiate(const QString &className)
{
    // New RegExp is the built-in object, whatever classes the code declares.
    if (className == u"regexp"_s)
        return Variant(createObject(u"vbscript.regexp"_s));
    ClassDef *cls = m_classes.value(className, nullptr);
    if (!cls)
        raise(err::ClassNotDefined);
    std::shared_ptr<ClassInstance> instance = ClassInstance::create(*this, *cls);
    instance->fields().resize(cls->fields.size());
    Frame frame;
    for (std::size_t i = 0; i < cls->fields.size(); ++i) {
        const ClassField &field = cls->fields[i];
        if (field.isArray) {
            std::vector<std::int32_t> upper;
            for (const ExprPtr &b : field.bounds)
                upper.push_back(eval(*b, frame).toLong());
            auto array = makeArray(upper);
            array->fixed = !field.bounds.empty();
            instance->fields()[i] = Variant(std::move(array));
        }
    }
    Variant value { std::static_pointer_cast<Object>(instance) };
    if (cls->initialize)
        callWithValues(*cls->initialize, instance.get(), {});
    return value;
}

Variant Interpreter::withObject(Frame &frame, const Expr &)
{
    if (frame.with.empty())
        raise(err::ObjectRequired);
    return frame.with.back();
}

std::vector<Variant> Interpreter::evalArgs(const ExprList &args, Frame &frame)
{
    std::vector<Variant> values;
    values.reserve(args.size());
    for (const ExprPtr &a : args)
        values.push_back(eval(*a, frame));
    return values;
}

Variant *Interpreter::variableRef(const Expr &expr, Frame &frame)
{
    if (expr.kind != Expr::Kind::Name)
        return nullptr;
    const auto &name = static_cast<const NameExpr &>(expr);
    switch (name.binding) {
    case Binding::Local:
        return frame.vars[name.slot];
    case Binding::Global:
        return name.global;
    case Binding::Field:
        return &frame.me->fields()[static_cast<std::size_t>(name.slot)];
    case Binding::Undefined:
        if (rebind(name))
            return variableRef(expr, frame);
        raise(err::VariableUndefined);
    default:
        return nullptr;
    }
}

// A name that was undeclared when its code was compiled (Option Explicit) is bound once
// ExecuteGlobal or Execute has declared it.
bool Interpreter::rebind(const NameExpr &name)
{
    const int global = globalSlot(name.lower, false);
    if (global >= 0) {
        name.binding = Binding::Global;
        name.slot = global;
        name.global = &m_globals[static_cast<std::size_t>(name.slot)];
        return true;
    }
    if (Procedure *proc = m_procedures.value(name.lower, nullptr)) {
        name.binding = Binding::Procedure;
        name.procedure = proc;
        return true;
    }
    return false;
}

// target(…)(…) = value where target is an array variable: the element of the inner array is
// written in place ("fields(0)(1) = x" on an array of Split results).
bool Interpreter::assignIntoArrays(
    const IndexExpr &target, Variant &value, bool isSet, Frame &frame)
{
    std::vector<const ExprList *> lists;
    const Expr *e = &target;
    while (e->kind == Expr::Kind::Index) {
        const auto &index = static_cast<const IndexExpr &>(*e);
        lists.push_back(&index.args);
        e = index.target.get();
    }
    if (e->kind != Expr::Kind::Name)
        return false;
    const auto &name = static_cast<const NameExpr &>(*e);
    if (name.binding != Binding::Local && name.binding != Binding::Global
        && name.binding != Binding::Field)
        return false;
    if (!name.hasParens || !variableRef(name, frame)->isArray())
        return false;
    lists.push_back(&name.args);
    std::vector<std::vector<Variant>> values;
    values.reserve(lists.size());
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        values.push_back(evalArgs(**it, frame));
    Variant *ref = variableRef(name, frame);
    std::size_t level = 0;
    for (; level + 1 < values.size() && ref->isArray(); ++level) {
        ArrayData &array = ref->mutableArray();
        ref = &array.items[array.flatIndex(subscripts(values[level]))];
    }
    Variant container = *ref;
    if (level + 1 < values.size() || !ref->isArray()) {
        // An object inside the arrays: its default member takes the rest.
        for (; level + 1 < values.size(); ++level)
            container = indexValue(container, values[level]);
        if (!container.isObject() || !container.objectValue())
            raise(err::TypeMismatch);
        container.objectValue()->put(QString(), values.back(), value, isSet);
        return true;
    }
    if (isSet && !value.isObject())
        raise(err::ObjectRequired);
    if (!isSet && value.isObject())
        value = value.dereferenced();
    ArrayData &array = ref->mutableArray();
    array.items[array.flatIndex(subscripts(values.back()))] = std::move(value);
    return true;
}

Variant Interpreter::indexValue(const Variant &container, std::span<Variant> args)
{
    if (container.isArray()) {
        const ArrayData &array = *container.arrayValue();
        const std::vector<std::int32_t> subs = subscripts(args);
        return array.items[array.flatIndex(subs)];
    }
    if (container.isObject()) {
        if (!container.objectValue())
            raise(err::ObjectNotSet);
        return container.objectValue()->get(QString(), args);
    }
    if (args.empty())
        return container;
    raise(err::TypeMismatch);
}

Variant Interpreter::callBuiltin(const Builtin &builtin, std::vector<Variant> &args)
{
    if (static_cast<int>(args.size()) < builtin.minArgs
        || static_cast<int>(args.size()) > builtin.maxArgs)
        raise(err::WrongArgumentCount);
    for (int i = 0; i < builtin.minArgs; ++i) {
        if (args[static_cast<std::size_t>(i)].isMissing())
            raise(err::WrongArgumentCount);
    }
    if (!builtin.keepObjects) {
        for (Variant &arg : args) {
            if (arg.isObject() && arg.objectValue()) {
                try {
                    Variant value = arg.objectValue()->get(QString(), {});
                    if (!value.isObject())
                        arg = std::move(value);
                } catch (const Interrupted &) {
                    throw;
                } catch (const Error &) {
                    // No default value: the object itself is the argument.
                }
            }
        }
    }
    return builtin.function(*this, args);
}

Variant Interpreter::evalName(const NameExpr &name, Frame &frame, bool wantValue)
{
    switch (name.binding) {
    case Binding::Local:
    case Binding::Global:
    case Binding::Field: {
        Variant *slot = variableRef(name, frame);
        if (slot->isEmpty() && (name.hasParens || !wantValue)) {
            // A procedure added after this code was compiled (ExecuteGlobal).
            if (Procedure *proc = m_procedures.value(name.lower, nullptr))
                return callWithExprs(*proc, nullptr, name.args, frame);
        }
        if (slot->isArray() && !name.args.empty() && name.args.size() <= 4) {
            // Element read without building argument lists.
            std::int32_t subs[4];
            for (std::size_t i = 0; i < name.args.size(); ++i)
                subs[i] = eval(*name.args[i], frame).toLong();
            slot = variableRef(name, frame); // the subscripts may have changed the variable
            if (slot->isArray()) {
                const ArrayData &array = *slot->arrayValue();
                return array
                    .items[array.flatIndex(std::span<const std::int32_t>(subs, name.args.size()))];
            }
        }
        if (wantValue && name.args.size() == 1 && slot->isObject() && slot->objectValue()) {
            // obj(key) without building an argument list (Dictionary reads).
            Variant key[1] = { eval(*name.args[0], frame) };
            slot = variableRef(name, frame); // the key may have changed the variable
            if (slot->isObject() && slot->objectValue()) {
                const std::shared_ptr<Object> object = slot->objectValue();
                Variant value;
                if (object->getItem(key[0], value))
                    return value;
            }
            return indexValue(*slot, key);
        }
        if (!name.hasParens && name.args.empty()) {
            if (!wantValue && slot->isObject() && slot->objectValue()) {
                // A bare object name as a statement calls its default member.
                slot->objectValue()->call(QString(), {});
                return Variant();
            }
            return *slot;
        }
        std::vector<Variant> args = evalArgs(name.args, frame);
        if (!wantValue && slot->isObject() && slot->objectValue()) {
            slot->objectValue()->call(QString(), args);
            return Variant();
        }
        return indexValue(*slot, args);
    }
    case Binding::Procedure:
        return callWithExprs(*name.procedure, nullptr, name.args, frame);
    case Binding::Method: {
        ClassDef &cls = frame.me->classDef();
        const ClassMember &member = cls.members[name.lower];
        if (member.method)
            return callWithExprs(*member.method, frame.me, name.args, frame);
        if (member.get)
            return callWithExprs(*member.get, frame.me, name.args, frame);
        raise(err::NoSuchMember);
    }
    case Binding::Builtin: {
        std::vector<Variant> args = evalArgs(name.args, frame);
        return callBuiltin(*name.builtin, args);
    }
    case Binding::Constant:
        if (name.hasParens || !name.args.empty()) {
            std::vector<Variant> args = evalArgs(name.args, frame);
            if (!wantValue && name.constant.isObject()) {
                name.constant.objectValue()->call(QString(), args);
                return Variant();
            }
            return indexValue(name.constant, args);
        }
        return name.constant;
    case Binding::Undefined:
        if (rebind(name))
            return evalName(name, frame, wantValue);
        raise(err::VariableUndefined);
    case Binding::Unresolved:
        break;
    }
    raise(err::SubNotDefined);
}

Variant Interpreter::evalMember(const MemberExpr &member, Frame &frame, bool wantValue)
{
    const Variant object = member.object ? eval(*member.object, frame) : withObject(frame, member);
    if (!object.isObject())
        raise(err::ObjectRequired);
    const std::shared_ptr<Object> &target = object.objectValue();
    if (!target)
        raise(err::ObjectNotSet);
    if (auto *instance = dynamic_cast<ClassInstance *>(target.get())) {
        // Methods of script classes take their arguments by reference like any procedure.
        ClassDef &cls = instance->classDef();
        const auto it = cls.members.constFind(member.lower);
        if (it != cls.members.cend()) {
            Procedure *proc = it->method ? it->method : it->get;
            const bool inside = frame.me == instance;
            if (proc && (proc->isPublic || inside) && proc->params.size() == member.args.size())
                return callWithExprs(*proc, instance, member.args, frame);
        }
        std::vector<Variant> args = evalArgs(member.args, frame);
        return invokeMember(*instance, member.lower, args, wantValue);
    }
    std::vector<Variant> args = evalArgs(member.args, frame);
    Variant result;
    if (!wantValue)
        target->call(member.lower, args);
    else
        result = target->get(member.lower, args);
    // Host objects may fill in by-reference arguments (Connection.Execute's RecordsAffected).
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Expr &arg = *member.args[i];
        if (arg.kind == Expr::Kind::Name && !static_cast<const NameExpr &>(arg).hasParens) {
            if (Variant *ref = variableRef(arg, frame))
                *ref = std::move(args[i]);
        }
    }
    return result;
}

Variant Interpreter::evalIndex(const IndexExpr &index, Frame &frame, bool wantValue)
{
    const Variant container = eval(*index.target, frame);
    std::vector<Variant> args = evalArgs(index.args, frame);
    if (!wantValue && container.isObject() && container.objectValue()) {
        container.objectValue()->call(QString(), args);
        return Variant();
    }
    return indexValue(container, args);
}

// ---------------------------------------------------------------------------------------------
// Procedure calls

Variant Interpreter::runProcedure(
    Procedure &proc, ClassInstance *me, std::vector<Variant> &, std::vector<Variant *> &vars)
{
    DepthGuard depth(m_depth);
    checkInterrupt();
    Frame frame;
    frame.vars = vars.data();
    frame.proc = &proc;
    frame.me = me;
    // Keep the instance alive while its method runs.
    std::shared_ptr<Object> keepAlive = me ? me->self() : nullptr;
    FrameGuard guard(m_frame, &frame);
    execBlock(proc.body, frame);
    if (proc.resultSlot >= 0)
        return std::move(*vars[static_cast<std::size_t>(proc.resultSlot)]);
    return Variant();
}

Variant Interpreter::callWithExprs(
    Procedure &proc, ClassInstance *me, const ExprList &args, Frame &caller)
{
    if (args.size() != proc.params.size())
        raise(err::WrongArgumentCount);
    const std::size_t count = static_cast<std::size_t>(proc.localCount);
    std::vector<Variant> storage(count);
    std::vector<Variant *> vars(count);
    for (std::size_t i = 0; i < count; ++i)
        vars[i] = &storage[i];
    // Arrays whose elements are passed by reference stay alive and locked (no ReDim, error 10)
    // while the procedure runs.
    struct ElementLocks
    {
        std::vector<std::shared_ptr<ArrayData>> arrays;
        ~ElementLocks()
        {
            for (auto &array : arrays)
                --array->locks;
        }
    } locks;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Expr &arg = *args[i];
        if (arg.kind == Expr::Kind::Missing)
            raise(err::WrongArgumentCount);
        if (proc.params[i].byRef && arg.kind == Expr::Kind::Name) {
            const auto &name = static_cast<const NameExpr &>(arg);
            Variant *ref = nullptr;
            if (name.binding == Binding::Local || name.binding == Binding::Global
                || name.binding == Binding::Field)
                ref = variableRef(name, caller);
            if (ref && !name.hasParens) {
                vars[i] = ref;
                continue;
            }
            if (ref && ref->isArray() && !name.args.empty()) {
                // An array element: by reference as well.
                std::vector<Variant> subs = evalArgs(name.args, caller);
                ArrayData &array = ref->mutableArray();
                Variant &element = array.items[array.flatIndex(subscripts(subs))];
                ++array.locks;
                locks.arrays.push_back(ref->arrayValue());
                vars[i] = &element;
                continue;
            }
        }
        storage[i] = eval(arg, caller);
    }
    return runProcedure(proc, me, storage, vars);
}

Variant Interpreter::callWithValues(
    Procedure &proc, ClassInstance *me, std::span<const Variant> args)
{
    if (args.size() != proc.params.size())
        raise(err::WrongArgumentCount);
    const std::size_t count = static_cast<std::size_t>(proc.localCount);
    std::vector<Variant> storage(count);
    std::vector<Variant *> vars(count);
    for (std::size_t i = 0; i < count; ++i)
        vars[i] = &storage[i];
    for (std::size_t i = 0; i < args.size(); ++i)
        storage[i] = args[i];
    return runProcedure(proc, me, storage, vars);
}

Variant Interpreter::callProcedure(const QString &name, std::span<const Variant> args)
{
    Procedure *proc = m_procedures.value(name.toLower(), nullptr);
    if (!proc)
        raise(err::SubNotDefined);
    return callWithValues(*proc, nullptr, args);
}

Variant Interpreter::invokeMember(
    ClassInstance &instance, const QString &name, std::span<const Variant> args, bool wantValue)
{
    ClassDef &cls = instance.classDef();
    const QString &key = name.isEmpty() ? cls.defaultMember : name;
    if (key.isEmpty())
        raise(err::NoSuchMember);
    const bool inside = m_frame && m_frame->me == &instance;
    const auto field = cls.fieldIndex.constFind(key);
    if (field != cls.fieldIndex.cend()) {
        if (!cls.fields[static_cast<std::size_t>(*field)].isPublic && !inside)
            raise(err::NoSuchMember);
        Variant &value = instance.fields()[static_cast<std::size_t>(*field)];
        if (args.empty())
            return value;
        std::vector<Variant> copy(args.begin(), args.end());
        return indexValue(value, copy);
    }
    const auto it = cls.members.constFind(key);
    if (it == cls.members.cend())
        raise(err::NoSuchMember);
    Procedure *proc = it->method ? it->method : it->get;
    if (!proc || (!proc->isPublic && !inside))
        raise(err::NoSuchMember);
    (void)wantValue;
    if (proc->params.empty() && !args.empty()) {
        // obj.Items(0) where Items takes no arguments: index what it returns.
        Variant value = callWithValues(*proc, &instance, {});
        std::vector<Variant> copy(args.begin(), args.end());
        return indexValue(value, copy);
    }
    return callWithValues(*proc, &instance, args);
}

void Interpreter::assignMember(ClassInstance &instance, const QString &name,
    std::span<const Variant> args, const Variant &value, bool isSet)
{
    ClassDef &cls = instance.classDef();
    const QString &key = name.isEmpty() ? cls.defaultMember : name;
    const bool inside = m_frame && m_frame->me == &instance;
    const auto field = cls.fieldIndex.constFind(key);
    if (field != cls.fieldIndex.cend()) {
        if (!cls.fields[static_cast<std::size_t>(*field)].isPublic && !inside)
            raise(err::NoSuchMember);
        Variant &slot = instance.fields()[static_cast<std::size_t>(*field)];
        if (args.empty()) {
            storeTo(slot, value, isSet);
            return;
        }
        if (!slot.isArray())
            raise(err::TypeMismatch);
        ArrayData &array = slot.mutableArray();
        std::vector<Variant> copy(args.begin(), args.end());
        array.items[array.flatIndex(subscripts(copy))] = isSet ? value : value.dereferenced();
        return;
    }
    const auto it = cls.members.constFind(key);
    if (it == cls.members.cend())
        raise(err::NoSuchMember);
    Procedure *proc = isSet ? it->set : it->let;
    if (!proc && !isSet && value.isObject() == false)
        proc = nullptr;
    if (!proc || (!proc->isPublic && !inside))
        raise(err::NoSuchMember);
    std::vector<Variant> all(args.begin(), args.end());
    all.push_back(isSet ? value : (value.isObject() ? value.dereferenced() : value));
    callWithValues(*proc, &instance, all);
}

void Interpreter::terminate(ClassInstance &instance)
{
    Procedure *proc = instance.classDef().terminate;
    if (!proc)
        return;
    try {
        callWithValues(*proc, &instance, {});
    } catch (...) {
        // Errors in Class_Terminate are not reported, as VBScript ignores them.
    }
}

// ---------------------------------------------------------------------------------------------
// Execute, ExecuteGlobal, Eval, GetRef

namespace {

// A compile error in code given to Execute or Eval is a run-time error of the statement that
// called them, which On Error Resume Next may trap.
[[noreturn]] void rethrowAsRunError(const Error &e)
{
    throw Error(Error::Phase::Run, e.number(), e.description());
}

} // namespace

void Interpreter::executeStatements(const QString &code, bool global)
{
    DepthGuard depth(m_depth);
    std::unique_ptr<Module> module;
    try {
        module = Parser(code).parseModule();
    } catch (const Error &e) {
        rethrowAsRunError(e);
    }
    Frame *current = m_frame;
    Scope scope;
    // Option Explicit in the text applies to the text only.
    scope.optionExplicit = m_optionExplicit || module->optionExplicit;
    const bool local = !global && current && current->proc;
    if (local) {
        scope.proc = current->proc;
        scope.cls = current->proc->owner;
        scope.dynamic = true;
    }
    Module *compiled = nullptr;
    try {
        compiled = &compileModule(std::move(module), scope);
    } catch (const Error &e) {
        if (e.phase() == Error::Phase::Compile)
            rethrowAsRunError(e);
        throw;
    }
    Module &ref = *compiled;
    if (local) {
        Frame frame;
        frame.vars = current->vars;
        frame.proc = current->proc;
        frame.me = current->me;
        FrameGuard guard(m_frame, &frame);
        execBlock(ref.statements, frame);
    } else {
        Frame frame;
        FrameGuard guard(m_frame, &frame);
        execBlock(ref.statements, frame);
    }
}

Variant Interpreter::evaluateInScope(const QString &expression)
{
    DepthGuard depth(m_depth);
    ExprPtr expr;
    try {
        expr = Parser(expression).parseStandaloneExpression();
    } catch (const Error &e) {
        rethrowAsRunError(e);
    }
    Frame *current = m_frame;
    Scope scope;
    scope.optionExplicit = m_optionExplicit;
    scope.dynamic = true;
    if (current && current->proc) {
        scope.proc = current->proc;
        scope.cls = current->proc->owner;
    }
    try {
        resolveExpr(expr.get(), scope);
    } catch (const Error &e) {
        if (e.phase() == Error::Phase::Compile)
            rethrowAsRunError(e);
        throw;
    }
    Frame fallback;
    Frame &frame = current ? *current : fallback;
    return eval(*expr, frame);
}

Variant Interpreter::evaluate(const QString &expression)
{
    Frame frame;
    FrameGuard guard(m_frame, &frame);
    return evaluateInScope(expression);
}

namespace {

// What GetRef returns: calling its default member calls the procedure.
class FunctionReference : public Object
{
public:
    FunctionReference(Interpreter &interpreter, QString name)
        : m_interpreter(interpreter)
        , m_name(std::move(name))
    { }
    QString typeName() const override { return u"Object"_s; }
    Variant get(const QString &name, Args args) override
    {
        if (!name.isEmpty())
            raise(err::NoSuchMember);
        return m_interpreter.callProcedure(m_name, args);
    }

private:
    Interpreter &m_interpreter;
    QString m_name;
};

} // namespace

namespace {

// Me outside a class: the module, whose members are its variables and procedures.
class ModuleObject : public Object
{
public:
    explicit ModuleObject(Interpreter &interpreter)
        : m_interpreter(interpreter)
    { }
    QString typeName() const override { return u"Object"_s; }
    Variant get(const QString &name, Args args) override
    {
        return m_interpreter.moduleMember(name, args, true);
    }
    void put(const QString &name, Args args, const Variant &value, bool byReference) override
    {
        m_interpreter.setModuleMember(name, args, value, byReference);
    }
    void call(const QString &name, Args args) override
    {
        m_interpreter.moduleMember(name, args, false);
    }

private:
    Interpreter &m_interpreter;
};

} // namespace

std::shared_ptr<Object> Interpreter::moduleObject()
{
    if (!m_moduleObject)
        m_moduleObject = std::make_shared<ModuleObject>(*this);
    return m_moduleObject;
}

Variant Interpreter::moduleMember(const QString &name, std::span<Variant> args, bool wantValue)
{
    const QString lower = name.toLower();
    if (Procedure *proc = m_procedures.value(lower, nullptr)) {
        const Variant result = callWithValues(*proc, nullptr, args);
        return wantValue ? result : Variant();
    }
    const int slot = globalSlot(lower, false);
    if (slot < 0)
        raise(err::NoSuchMember);
    const Variant &value = m_globals[static_cast<std::size_t>(slot)];
    if (args.empty())
        return value;
    return indexValue(value, args);
}

void Interpreter::setModuleMember(
    const QString &name, std::span<Variant> args, const Variant &value, bool isSet)
{
    const int slot = globalSlot(name.toLower(), false);
    if (slot < 0 || m_constants.contains(slot))
        raise(err::NoSuchMember);
    Variant &target = m_globals[static_cast<std::size_t>(slot)];
    if (args.empty()) {
        storeTo(target, value, isSet);
        return;
    }
    if (!target.isArray())
        raise(err::TypeMismatch);
    ArrayData &array = target.mutableArray();
    array.items[array.flatIndex(subscripts(args))] = isSet ? value : value.dereferenced();
}

std::shared_ptr<Object> Interpreter::functionReference(const QString &name)
{
    if (!hasProcedure(name))
        raise(err::InvalidCall);
    return std::make_shared<FunctionReference>(*this, name);
}

// ---------------------------------------------------------------------------------------------
// Rnd and Randomize: VBScript's linear congruential generator on 24 bits.

double Interpreter::randomNumber(double seed, bool hasSeed)
{
    if (hasSeed && seed == 0)
        return m_lastRandom;
    if (hasSeed && seed < 0) {
        const float f = static_cast<float>(seed);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        m_randomState = (bits + (bits >> 24)) & 0xFFFFFF;
    }
    m_randomState = (m_randomState * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFF;
    m_lastRandom = static_cast<float>(m_randomState) / 16777216.0f;
    return m_lastRandom;
}

void Interpreter::randomize(double seed, bool hasSeed)
{
    if (!hasSeed)
        seed = static_cast<double>(std::rand()) + static_cast<double>(std::time(nullptr));
    const double d = seed;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t mixed = ((high & 0xFFFF) ^ (high >> 16)) << 8;
    m_randomState = (m_randomState & 0xFF) | (mixed & 0xFFFF00);
}

// ---------------------------------------------------------------------------------------------
// Objects

std::shared_ptr<ClassInstance> ClassInstance::create(Interpreter &interpreter, ast::ClassDef &cls)
{
    return std::shared_ptr<ClassInstance>(
        new ClassInstance(interpreter, cls), &ClassInstance::release);
}

void ClassInstance::release(ClassInstance *instance)
{
    if (instance->m_terminated || !instance->m_class.terminate) {
        delete instance;
        return;
    }
    instance->m_terminated = true;
    std::shared_ptr<ClassInstance> revived(instance, &ClassInstance::release);
    instance->m_revived = revived;
    instance->m_interpreter.terminate(*instance);
    // revived going out of scope deletes the instance unless the script kept it.
}

std::shared_ptr<ClassInstance> ClassInstance::self()
{
    if (std::shared_ptr<ClassInstance> owned = weak_from_this().lock())
        return owned;
    return m_revived.lock();
}

Variant ClassInstance::get(const QString &name, Args args)
{
    return m_interpreter.invokeMember(*this, name, args, true);
}

void ClassInstance::put(const QString &name, Args args, const Variant &value, bool byReference)
{
    m_interpreter.assignMember(*this, name, args, value, byReference);
}

void ClassInstance::call(const QString &name, Args args)
{
    m_interpreter.invokeMember(*this, name, args, false);
}

std::vector<Variant> ClassInstance::enumerate()
{
    raise(err::NotACollection);
}

Variant ErrObject::get(const QString &name, Args args)
{
    if (name.isEmpty() || name == u"number"_s)
        return Variant(static_cast<std::int32_t>(m_number));
    if (name == u"description"_s)
        return Variant(m_description);
    if (name == u"source"_s)
        return Variant(m_source);
    if (name == u"helpfile"_s)
        return Variant(m_helpFile);
    if (name == u"helpcontext"_s)
        return Variant(static_cast<std::int32_t>(m_helpContext));
    if (name == u"clear"_s) {
        clear();
        return Variant();
    }
    if (name == u"raise"_s) {
        if (args.empty() || args[0].isMissing())
            raise(err::WrongArgumentCount);
        const int number = vbscriptNumber(args[0].toLong());
        if (number == 0)
            raise(err::InvalidCall);
        auto given = [&](std::size_t i) { return args.size() > i && !args[i].isMissing(); };
        // What the call leaves out stays as the Err object has it (an earlier Source).
        const QString source = given(1) ? args[1].toString()
            : !m_source.isEmpty()       ? m_source
                                        : u"Microsoft VBScript runtime error"_s;
        const QString description = given(2) ? args[2].toString() : describe(number);
        Error error(Error::Phase::Run, number, description);
        error.setSource(source);
        error.setHelp(given(3) ? args[3].toString() : m_helpFile,
            given(4) ? args[4].toLong() : m_helpContext);
        throw error;
    }
    raise(err::NoSuchMember);
}

void ErrObject::put(const QString &name, Args, const Variant &value, bool)
{
    if (name.isEmpty() || name == u"number"_s)
        m_number = value.toLong();
    else if (name == u"description"_s)
        m_description = value.toString();
    else if (name == u"source"_s)
        m_source = value.toString();
    else if (name == u"helpfile"_s)
        m_helpFile = value.toString();
    else if (name == u"helpcontext"_s)
        m_helpContext = value.toLong();
    else
        raise(err::NoSuchMember);
}

void ErrObject::set(const Error &error)
{
    m_number = error.number();
    m_description = error.description();
    m_source = error.source().isEmpty() ? u"Microsoft VBScript runtime error"_s : error.source();
    m_helpFile = error.helpFile();
    m_helpContext = error.helpContext();
}

void ErrObject::clear()
{
    m_number = 0;
    m_description.clear();
    m_source.clear();
    m_helpFile.clear();
    m_helpContext = 0;
}

// Err.Raise with a COM status code raises the VBScript error that code stands for.
int ErrObject::vbscriptNumber(std::int32_t code)
{
    const auto status = static_cast<std::uint32_t>(code);
    if ((status & 0xFFFF0000u) == 0x800A0000u) // VBScript's own facility
        return static_cast<int>(status & 0xFFFFu);
    static const std::pair<std::uint32_t, int> known[] = {
        { 0x80004001u, err::NoSuchAction }, // E_NOTIMPL
        { 0x80004002u, 430 }, // E_NOINTERFACE
        { 0x8007000Eu, err::OutOfMemory }, // E_OUTOFMEMORY
        { 0x80070057u, err::InvalidCall }, // E_INVALIDARG
        { 0x80070005u, 70 }, // E_ACCESSDENIED
        { 0x80020003u, err::NoSuchMember }, // DISP_E_MEMBERNOTFOUND
        { 0x80020004u, 448 }, // DISP_E_PARAMNOTFOUND
        { 0x80020005u, err::TypeMismatch }, // DISP_E_TYPEMISMATCH
        { 0x80020006u, err::NoSuchMember }, // DISP_E_UNKNOWNNAME
        { 0x80020007u, 446 }, // DISP_E_NONAMEDARGS
        { 0x80020008u, 458 }, // DISP_E_BADVARTYPE
        { 0x8002000Au, err::Overflow }, // DISP_E_OVERFLOW
        { 0x8002000Bu, err::SubscriptOutOfRange }, // DISP_E_BADINDEX
        { 0x8002000Du, err::ArrayLocked }, // DISP_E_ARRAYISLOCKED
        { 0x8002000Eu, err::WrongArgumentCount }, // DISP_E_BADPARAMCOUNT
        { 0x8002000Fu, 449 }, // DISP_E_PARAMNOTOPTIONAL
        { 0x80020011u, err::NotACollection }, // DISP_E_NOTACOLLECTION
        { 0x80020012u, err::DivisionByZero }, // DISP_E_DIVBYZERO
        { 0x80040154u, err::CannotCreateObject }, // REGDB_E_CLASSNOTREG
        { 0x800401F3u, err::CannotCreateObject }, // CO_E_CLASSSTRING
    };
    for (const auto &[hresult, number] : known) {
        if (status == hresult)
            return number;
    }
    return code;
}

} // namespace script
