#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>

#include "platform/script/Ast.h"
#include "platform/script/Dialogs.h"
#include "platform/script/Error.h"
#include "platform/script/Format.h"
#include "platform/script/Object.h"
#include "platform/script/Variant.h"

namespace script {

class Interpreter;
class ClassInstance;
class ErrObject;

namespace ast {
// A runtime library function. Arguments arrive evaluated; an omitted argument is
// Variant::missing().
struct Builtin
{
    const char16_t *name;
    int minArgs;
    int maxArgs;
    Variant (*function)(Interpreter &, std::span<Variant>);
    // Objects are passed as they are; otherwise an object argument with a default value (an
    // ADO Field) is passed as that value, so IsNull(rs("x")) and Len(rs("x")) see the value.
    bool keepObjects = false;
};
} // namespace ast

// The evaluator: holds the module-level state (variables, procedures, classes), resolves names
// of added code to vars and runs it. Script errors are thrown as script::Error; the engine
// (Engine) is the public face of this class.
class Interpreter
{
public:
    Interpreter();
    ~Interpreter();
    Interpreter(const Interpreter &) = delete;
    Interpreter &operator=(const Interpreter &) = delete;

    // Compiles code and runs its module-level statements.
    void addCode(const QString &code, int firstLine = 1);
    // Adds a module-level name bound to an object.
    void addObject(const QString &name, std::shared_ptr<Object> object);
    bool hasProcedure(const QString &name) const;
    Variant callProcedure(const QString &name, std::span<const Variant> args);
    Variant evaluate(const QString &expression);
    void interrupt() { m_interrupted.store(true, std::memory_order_relaxed); }
    void setPoll(std::function<bool()> poll) { m_poll = std::move(poll); }
    void clearInterrupt() { m_interrupted.store(false, std::memory_order_relaxed); }

    void registerObject(const QString &progId, ObjectFactory factory);
    Dialogs &dialogs() { return m_dialogs; }

    // Used by the runtime library and the built-in objects.
    std::shared_ptr<Object> createObject(const QString &progId);
    ErrObject &errObject() { return *m_err; }
    std::shared_ptr<Object> errValue();
    void executeStatements(const QString &code, bool global);
    Variant evaluateInScope(const QString &expression);
    std::shared_ptr<Object> functionReference(const QString &name);
    // Me outside a class: an object whose members are the module's variables and procedures.
    std::shared_ptr<Object> moduleObject();
    Variant moduleMember(const QString &name, std::span<Variant> args, bool wantValue);
    void setModuleMember(
        const QString &name, std::span<Variant> args, const Variant &value, bool isSet);
    Variant invokeMember(ClassInstance &instance, const QString &name,
        std::span<const Variant> args, bool wantValue);
    void assignMember(ClassInstance &instance, const QString &name, std::span<const Variant> args,
        const Variant &value, bool isSet);
    void terminate(ClassInstance &instance);
    // SetLocale: the region the engine started with, and a change that lasts while it lives.
    detail::Region initialRegion() const { return m_initialRegion; }
    void setRegion(detail::Region region);
    double randomNumber(double seed, bool hasSeed);
    void randomize(double seed, bool hasSeed);

    struct Frame
    {
        Variant **vars = nullptr;
        ast::Procedure *proc = nullptr;
        ClassInstance *me = nullptr;
        bool resumeNext = false;
        std::vector<Variant> with;
    };

private:
    enum class Flow { Normal, ExitDo, ExitFor, ExitProc };
    struct Scope;

    // Compilation.
    ast::Module &compileModule(std::unique_ptr<ast::Module> module, Scope &scope);
    void declareModule(ast::Module &module, Scope &scope);
    void resolveModule(ast::Module &module, Scope &scope);
    void resolveProcedure(ast::Procedure &proc);
    void collectDims(const ast::Block &block, ast::Procedure &proc);
    void resolveBlock(ast::Block &block, Scope &scope);
    void resolveStmt(ast::Stmt &stmt, Scope &scope);
    void resolveExpr(ast::Expr *expr, Scope &scope);
    void resolveName(ast::NameExpr &name, Scope &scope);
    int globalSlot(const QString &lower, bool create);

    // Running.
    Flow execBlock(const ast::Block &block, Frame &frame);
    Flow exec(const ast::Stmt &stmt, Frame &frame);
    Flow execFor(const ast::ForStmt &stmt, Frame &frame);
    Flow execForEach(const ast::ForEachStmt &stmt, Frame &frame);
    Flow execDo(const ast::DoStmt &stmt, Frame &frame);
    Flow execSelect(const ast::SelectStmt &stmt, Frame &frame);
    void execDim(const std::vector<ast::DimVar> &vars, Frame &frame, bool reDim, bool preserve);
    void execCall(const ast::Expr &target, Frame &frame);
    void assign(const ast::Expr &target, Variant value, bool isSet, Frame &frame);
    bool appendInPlace(const ast::AssignStmt &stmt, Frame &frame);
    void storeTo(Variant &slot, Variant value, bool isSet);

    Variant eval(const ast::Expr &expr, Frame &frame);
    Variant evalName(const ast::NameExpr &name, Frame &frame, bool wantValue);
    Variant evalMember(const ast::MemberExpr &member, Frame &frame, bool wantValue);
    Variant evalIndex(const ast::IndexExpr &index, Frame &frame, bool wantValue);
    Variant withObject(Frame &frame, const ast::Expr &at);
    std::vector<Variant> evalArgs(const ast::ExprList &args, Frame &frame);
    Variant *variableRef(const ast::Expr &expr, Frame &frame);
    bool rebind(const ast::NameExpr &name);
    bool assignIntoArrays(const ast::IndexExpr &target, Variant &value, bool isSet, Frame &frame);
    bool trapped(Error &error, int line, Frame &frame);
    Variant indexValue(const Variant &container, std::span<Variant> args);
    Variant instantiate(const QString &className);
    bool condition(const ast::Expr &expr, Frame &frame);

    Variant callWithExprs(
        ast::Procedure &proc, ClassInstance *me, const ast::ExprList &args, Frame &caller);
    Variant runProcedure(ast::Procedure &proc, ClassInstance *me, std::vector<Variant> &storage,
        std::vector<Variant *> &vars);
    Variant callWithValues(ast::Procedure &proc, ClassInstance *me, std::span<const Variant> args);
    Variant callBuiltin(const ast::Builtin &builtin, std::vector<Variant> &args);
    void checkInterrupt() const
    {
        if (m_poll && --m_pollCountdown == 0) {
            m_pollCountdown = kPollInterval;
            if (m_poll())
                m_interrupted.store(true, std::memory_order_relaxed);
        }
        if (m_interrupted.load(std::memory_order_relaxed))
            throw Interrupted();
    }

    std::vector<std::unique_ptr<ast::Module>> m_modules;
    std::deque<Variant> m_globals; // a deque: variables keep their address (NameExpr::global)
    QHash<QString, int> m_globalIndex;
    QHash<QString, ast::Procedure *> m_procedures;
    QHash<QString, ast::ClassDef *> m_classes;
    QHash<QString, ObjectFactory> m_factories;
    Dialogs m_dialogs;
    std::shared_ptr<ErrObject> m_err;
    std::shared_ptr<Object> m_moduleObject;
    QSet<int> m_namedItems; // global slots bound by addObject()
    QSet<int> m_constants; // global slots of Const declarations
    Frame *m_frame = nullptr;
    int m_depth = 0;
    bool m_optionExplicit = false;
    mutable std::atomic<bool> m_interrupted { false };
    // Memory set aside for reporting that memory ran out: released before error 7 is raised
    // (the error and its description need some), taken again once memory is available.
    std::unique_ptr<char[]> m_memoryReserve;
    void releaseMemoryReserve();
    void restoreMemoryReserve();
    static constexpr unsigned kPollInterval = 1024; // loop turns and calls between polls
    std::function<bool()> m_poll;
    mutable unsigned m_pollCountdown = kPollInterval;
    detail::Region m_initialRegion;
    bool m_regionChanged = false;
    float m_lastRandom = 0.0f;
    std::uint32_t m_randomState = 0x50000;
};

// An instance of a script class.
class ClassInstance : public Object, public std::enable_shared_from_this<ClassInstance>
{
public:
    // Instances are created by create() only; the last reference running out calls
    // Class_Terminate first. Instances must not outlive their interpreter.
    static std::shared_ptr<ClassInstance> create(Interpreter &interpreter, ast::ClassDef &cls);
    // An owning reference to this instance (also while Class_Terminate runs).
    std::shared_ptr<ClassInstance> self();

    QString typeName() const override { return m_class.name; }
    Variant get(const QString &name, Args args) override;
    void put(const QString &name, Args args, const Variant &value, bool byReference) override;
    void call(const QString &name, Args args) override;
    std::vector<Variant> enumerate() override;

    ast::ClassDef &classDef() { return m_class; }
    std::vector<Variant> &fields() { return m_fields; }
    Interpreter &interpreter() { return m_interpreter; }

private:
    ClassInstance(Interpreter &interpreter, ast::ClassDef &cls)
        : m_interpreter(interpreter)
        , m_class(cls)
    { }
    static void release(ClassInstance *instance);

    Interpreter &m_interpreter;
    ast::ClassDef &m_class;
    std::vector<Variant> m_fields;
    bool m_terminated = false;
    // During Class_Terminate the instance is owned again by this reference, so that Me may be
    // kept by the script (the instance then lives on).
    std::weak_ptr<ClassInstance> m_revived;
};

// The Err object.
class ErrObject : public Object
{
public:
    QString typeName() const override { return QStringLiteral("ErrObject"); }
    Variant get(const QString &name, Args args) override;
    void put(const QString &name, Args args, const Variant &value, bool byReference) override;

    void set(const Error &error);
    void clear();
    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    // The VBScript error number Err.Raise gives a COM status code (E_NOTIMPL → 445 …); other
    // numbers are kept.
    static int vbscriptNumber(std::int32_t code);

private:
    int m_number = 0;
    QString m_description;
    QString m_source;
    QString m_helpFile;
    int m_helpContext = 0;
};

// The runtime library lookup (Builtins.cpp).
const ast::Builtin *findBuiltin(const QString &lower);
bool findConstant(const QString &lower, Variant &value);

} // namespace script
