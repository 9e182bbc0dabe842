#include "platform/script/Parser.h"

#include "platform/script/Error.h"

namespace script {

using namespace Qt::StringLiterals;
using namespace ast;
using ops::BinaryOp;

namespace {

const char16_t *const kReserved[] = {
    u"and",
    u"byref",
    u"byval",
    u"call",
    u"case",
    u"class",
    u"const",
    u"dim",
    u"do",
    u"each",
    u"else",
    u"elseif",
    u"empty",
    u"end",
    u"eqv",
    u"erase",
    u"exit",
    u"false",
    u"for",
    u"function",
    u"if",
    u"imp",
    u"in",
    u"is",
    u"loop",
    u"me",
    u"mod",
    u"new",
    u"next",
    u"not",
    u"nothing",
    u"null",
    u"on",
    u"option",
    u"or",
    u"private",
    u"public",
    u"redim",
    u"select",
    u"set",
    u"sub",
    u"then",
    u"to",
    u"true",
    u"until",
    u"wend",
    u"while",
    u"with",
    u"xor",
};

} // namespace

namespace {
constexpr int kMaxNesting = 400;
// Deepest expression tree: "1 + 1 + … + 1" builds one level per operator although the parser
// loops, and the resolver, the evaluator and the destructor all recurse over the tree.
constexpr int kMaxExprDepth = 1000;

int depthOf(const ExprList &list)
{
    int depth = 0;
    for (const ExprPtr &e : list)
        depth = std::max(depth, e->depth);
    return depth;
}
} // namespace

ast::ExprPtr Parser::bounded(ExprPtr expr)
{
    int below = 0;
    switch (expr->kind) {
    case Expr::Kind::Name:
        below = depthOf(static_cast<NameExpr &>(*expr).args);
        break;
    case Expr::Kind::Member: {
        auto &m = static_cast<MemberExpr &>(*expr);
        below = std::max(m.object ? m.object->depth : 0, depthOf(m.args));
        break;
    }
    case Expr::Kind::Index: {
        auto &i = static_cast<IndexExpr &>(*expr);
        below = std::max(i.target->depth, depthOf(i.args));
        break;
    }
    case Expr::Kind::Unary:
        below = static_cast<UnaryExpr &>(*expr).operand->depth;
        break;
    case Expr::Kind::Binary: {
        auto &b = static_cast<BinaryExpr &>(*expr);
        below = std::max(b.lhs->depth, b.rhs->depth);
        break;
    }
    default:
        break;
    }
    expr->depth = below + 1;
    if (expr->depth > kMaxExprDepth)
        fail(err::OutOfStack);
    return expr;
}

Parser::NestingGuard::NestingGuard(Parser &parser)
    : m_parser(parser)
{
    if (++m_parser.m_nesting > kMaxNesting) {
        --m_parser.m_nesting;
        m_parser.fail(err::OutOfStack);
    }
}

Parser::Parser(const QString &source, int firstLine)
    : m_tokens(tokenize(source, firstLine))
{ }

const Token &Parser::peek(std::size_t ahead) const
{
    const std::size_t index = std::min(m_pos + ahead, m_tokens.size() - 1);
    return m_tokens[index];
}

const Token &Parser::next()
{
    const Token &t = m_tokens[m_pos];
    if (m_pos + 1 < m_tokens.size())
        ++m_pos;
    return t;
}

bool Parser::acceptKeyword(const char16_t *word)
{
    if (peek().isKeyword(word)) {
        next();
        return true;
    }
    return false;
}

void Parser::expectKeyword(const char16_t *word, int error)
{
    if (!acceptKeyword(word))
        fail(error);
}

bool Parser::acceptOp(const char16_t *op)
{
    if (peek().isOp(op)) {
        next();
        return true;
    }
    return false;
}

void Parser::expectOp(const char16_t *op, int error)
{
    if (!acceptOp(op))
        fail(error);
}

void Parser::fail(int error) const
{
    const Token &t = peek();
    QString token = t.text;
    if (t.kind == Token::Newline)
        token = u"end of line"_s;
    else if (t.kind == Token::End)
        token = u"end of script"_s;
    else if (t.kind == Token::Literal && t.value.isString())
        token = u"\""_s + t.text + u"\""_s;
    throw Error(Error::Phase::Compile, error, describe(error), t.line, token);
}

void Parser::skipSeparators()
{
    while (peek().kind == Token::Newline || peek().kind == Token::Colon)
        next();
}

void Parser::expectEndOfStatement()
{
    if (peek().endsStatement())
        return;
    if (m_singleLineIf > 0 && peek().isKeyword(u"else"))
        return;
    // The end of an enclosing declaration may follow on the same line ("x = 1 End Sub",
    // "Public x End Class", "If c Then x = 1 End If").
    if (peek().isKeyword(u"end")) {
        const Token &what = peek(1);
        if (what.isKeyword(u"sub") || what.isKeyword(u"function") || what.isKeyword(u"property")
            || what.isKeyword(u"class") || (m_singleLineIf > 0 && what.isKeyword(u"if")))
            return;
    }
    fail(err::ExpectedEndOfStatement);
}

bool Parser::isReserved(const Token &token) const
{
    if (token.kind != Token::Identifier || token.bracketed)
        return false;
    for (const char16_t *word : kReserved) {
        if (token.lower == QStringView(word))
            return true;
    }
    return false;
}

QString Parser::expectName(QString *lower)
{
    const Token &t = peek();
    if (t.kind != Token::Identifier || isReserved(t))
        fail(err::ExpectedIdentifier);
    next();
    if (lower)
        *lower = t.lower;
    return t.text;
}

bool Parser::atBlockEnd() const
{
    const Token &t = peek();
    if (t.kind == Token::End)
        return true;
    if (t.kind != Token::Identifier || t.bracketed)
        return false;
    static const char16_t *const enders[]
        = { u"end", u"else", u"elseif", u"loop", u"next", u"wend", u"case" };
    for (const char16_t *word : enders) {
        if (t.lower == QStringView(word))
            return true;
    }
    return false;
}

// module -> { Option Explicit | class | procedure | [Public|Private] vars | statement }
std::unique_ptr<Module> Parser::parseModule()
{
    auto module = std::make_unique<Module>();
    parseTopLevel(*module);
    for (auto &proc : m_hoisted)
        module->procedures.push_back(std::move(proc));
    m_hoisted.clear();
    return module;
}

void Parser::parseTopLevel(Module &module)
{
    for (;;) {
        skipSeparators();
        const Token &t = peek();
        if (t.kind == Token::End)
            return;
        if (t.isKeyword(u"option")) {
            next();
            if (!peek().isKeyword(u"explicit"))
                fail(err::SyntaxError);
            next();
            module.optionExplicit = true;
            expectEndOfStatement();
            continue;
        }
        if (t.isKeyword(u"class")) {
            module.classes.push_back(parseClass());
            continue;
        }
        bool isPublic = true;
        bool isDefault = false;
        bool hasVisibility = false;
        std::size_t save = m_pos;
        if (t.isKeyword(u"public") || t.isKeyword(u"private")) {
            isPublic = t.isKeyword(u"public");
            hasVisibility = true;
            next();
            if (acceptKeyword(u"default")) {
                isDefault = true;
            }
        }
        if (peek().isKeyword(u"sub") || peek().isKeyword(u"function")
            || (peek().isKeyword(u"property") && peek(1).kind == Token::Identifier)) {
            if (peek().isKeyword(u"property"))
                fail(err::SyntaxError); // properties belong in classes
            module.procedures.push_back(parseProcedure(isPublic, isDefault, nullptr));
            continue;
        }
        if (hasVisibility) {
            if (isDefault)
                fail(err::SyntaxError);
            // Public/Private variable declarations at module level behave as Dim.
            m_pos = save + 1;
            if (peek().isKeyword(u"const")) {
                module.statements.push_back(parseConst());
            } else {
                m_pos = save;
                module.statements.push_back(parseDim(false));
            }
            expectEndOfStatement();
            continue;
        }
        module.statements.push_back(parseStatement(false));
        expectEndOfStatement();
    }
}

// params -> [ "(" [ [ByVal|ByRef] name ["()"] { "," … } ] ")" ]
std::vector<Param> Parser::parseParams()
{
    std::vector<Param> params;
    if (!acceptOp(u"("))
        return params;
    if (acceptOp(u")"))
        return params;
    do {
        Param p;
        if (acceptKeyword(u"byval"))
            p.byRef = false;
        else
            acceptKeyword(u"byref");
        p.name = expectName(&p.lower);
        if (acceptOp(u"(")) {
            expectOp(u")", err::ExpectedCloseParen);
            p.isArray = true;
        }
        for (const Param &other : params) {
            if (other.lower == p.lower)
                fail(err::NameRedefined);
        }
        params.push_back(std::move(p));
    } while (acceptOp(u","));
    expectOp(u")", err::ExpectedCloseParen);
    return params;
}

// procedure -> (Sub|Function|Property (Get|Let|Set)) name params body End (Sub|Function|Property)
std::unique_ptr<Procedure> Parser::parseProcedure(bool isPublic, bool isDefault, ClassDef *owner)
{
    auto proc = std::make_unique<Procedure>();
    proc->line = peek().line;
    proc->isPublic = isPublic;
    proc->isDefault = isDefault;
    proc->owner = owner;
    const char16_t *endWord = u"sub";
    int endError = err::ExpectedSub;
    if (acceptKeyword(u"sub")) {
        proc->kind = Procedure::Kind::Sub;
    } else if (acceptKeyword(u"function")) {
        proc->kind = Procedure::Kind::Function;
        endWord = u"function";
        endError = err::ExpectedFunction;
    } else {
        expectKeyword(u"property", err::SyntaxError);
        endWord = u"property";
        endError = err::ExpectedProperty;
        if (acceptKeyword(u"get"))
            proc->kind = Procedure::Kind::PropertyGet;
        else if (acceptKeyword(u"let"))
            proc->kind = Procedure::Kind::PropertyLet;
        else if (acceptKeyword(u"set"))
            proc->kind = Procedure::Kind::PropertySet;
        else
            fail(err::ExpectedLetSetGet);
    }
    proc->name = expectName(&proc->lower);
    proc->params = parseParams();
    if ((proc->kind == Procedure::Kind::PropertyLet || proc->kind == Procedure::Kind::PropertySet)
        && proc->params.empty())
        fail(err::SyntaxError);
    expectEndOfStatement();
    const bool saved = m_inProcedure;
    m_inProcedure = true;
    proc->body = parseBlock();
    m_inProcedure = saved;
    expectKeyword(u"end", err::ExpectedEnd);
    expectKeyword(endWord, endError);
    expectEndOfStatement();
    return proc;
}

// class -> Class name { member } End Class
std::unique_ptr<ClassDef> Parser::parseClass()
{
    auto cls = std::make_unique<ClassDef>();
    cls->line = peek().line;
    expectKeyword(u"class", err::ExpectedClass);
    cls->name = expectName(&cls->lower);
    expectEndOfStatement();
    auto addField = [&](bool isPublic) {
        do {
            ClassField field;
            field.isPublic = isPublic;
            field.name = expectName(&field.lower);
            if (acceptOp(u"(")) {
                field.isArray = true;
                if (!acceptOp(u")")) {
                    do
                        field.bounds.push_back(parseExpression());
                    while (acceptOp(u","));
                    expectOp(u")", err::ExpectedCloseParen);
                }
            }
            if (cls->fieldIndex.contains(field.lower) || cls->members.contains(field.lower))
                fail(err::NameRedefined);
            cls->fieldIndex.insert(field.lower, static_cast<int>(cls->fields.size()));
            cls->fields.push_back(std::move(field));
        } while (acceptOp(u","));
        expectEndOfStatement();
    };
    for (;;) {
        skipSeparators();
        if (peek().isKeyword(u"end")) {
            next();
            expectKeyword(u"class", err::ExpectedClass);
            expectEndOfStatement();
            break;
        }
        if (peek().kind == Token::End)
            fail(err::ExpectedEnd);
        bool isPublic = true;
        bool isDefault = false;
        if (acceptKeyword(u"dim")) {
            addField(true);
            continue;
        }
        if (peek().isKeyword(u"public") || peek().isKeyword(u"private")) {
            isPublic = next().isKeyword(u"public");
            if (acceptKeyword(u"default")) {
                if (!isPublic)
                    fail(err::SyntaxError);
                isDefault = true;
            }
            if (!peek().isKeyword(u"sub") && !peek().isKeyword(u"function")
                && !peek().isKeyword(u"property")) {
                if (isDefault)
                    fail(err::SyntaxError);
                addField(isPublic);
                continue;
            }
        }
        if (!peek().isKeyword(u"sub") && !peek().isKeyword(u"function")
            && !peek().isKeyword(u"property"))
            fail(err::SyntaxError);
        auto proc = parseProcedure(isPublic, isDefault, cls.get());
        Procedure *p = proc.get();
        if (cls->fieldIndex.contains(p->lower))
            fail(err::NameRedefined);
        ClassMember &member = cls->members[p->lower];
        Procedure **slot = nullptr;
        switch (p->kind) {
        case Procedure::Kind::Sub:
        case Procedure::Kind::Function:
            slot = &member.method;
            break;
        case Procedure::Kind::PropertyGet:
            slot = &member.get;
            break;
        case Procedure::Kind::PropertyLet:
            slot = &member.let;
            break;
        case Procedure::Kind::PropertySet:
            slot = &member.set;
            break;
        }
        if (*slot
            || (member.method && p->kind != Procedure::Kind::Sub
                && p->kind != Procedure::Kind::Function)
            || ((member.get || member.let || member.set) && member.method))
            throw Error(Error::Phase::Compile, err::NameRedefined, describe(err::NameRedefined),
                p->line, p->name);
        *slot = p;
        if (p->isDefault)
            cls->defaultMember = p->lower;
        if (p->lower == u"class_initialize"_s && p->kind == Procedure::Kind::Sub)
            cls->initialize = p;
        if (p->lower == u"class_terminate"_s && p->kind == Procedure::Kind::Sub)
            cls->terminate = p;
        cls->procedures.push_back(std::move(proc));
    }
    return cls;
}

// block -> { statement separator } up to a block-ending keyword
Block Parser::parseBlock()
{
    NestingGuard guard(*this);
    Block block;
    for (;;) {
        skipSeparators();
        if (atBlockEnd())
            return block;
        block.push_back(parseStatement(false));
        expectEndOfStatement();
    }
}

ast::StmtPtr Parser::parseStatement(bool singleLine)
{
    const Token &t = peek();
    const int line = t.line;
    if (t.kind != Token::Identifier && !t.isOp(u"."))
        fail(err::ExpectedStatement);
    if (t.bracketed || t.isOp(u"."))
        return parseCallOrAssignment(false, false);
    const QString &w = t.lower;
    if (w == u"dim"_s)
        return parseDim(false);
    if (w == u"redim"_s)
        return parseDim(true);
    if (w == u"const"_s)
        return parseConst();
    if (w == u"if"_s)
        return parseIf();
    if (w == u"set"_s) {
        next();
        return parseCallOrAssignment(true, false);
    }
    if (w == u"let"_s && peek(1).kind == Token::Identifier) {
        next();
        return parseCallOrAssignment(false, false);
    }
    if (w == u"call"_s) {
        next();
        return parseCallOrAssignment(false, true);
    }
    if (singleLine && (w == u"sub"_s || w == u"function"_s || w == u"class"_s))
        fail(err::SyntaxError);
    if (!m_inProcedure && (w == u"sub"_s || w == u"function"_s)) {
        // A procedure declared inside a block of module code (If … Sub … End If) is a
        // module-level procedure like any other.
        const int saved = m_singleLineIf;
        m_singleLineIf = 0;
        m_hoisted.push_back(parseProcedure(true, false, nullptr));
        m_singleLineIf = saved;
        return std::make_unique<Stmt>(Stmt::Kind::Nop, line);
    }
    if (w == u"select"_s)
        return parseSelect();
    if (w == u"for"_s)
        return parseFor();
    if (w == u"do"_s)
        return parseDo();
    if (w == u"while"_s)
        return parseWhile();
    if (w == u"exit"_s)
        return parseExit();
    if (w == u"on"_s)
        return parseOnError();
    if (w == u"with"_s)
        return parseWith();
    if (w == u"erase"_s) {
        next();
        auto stmt = std::make_unique<EraseStmt>(line);
        do
            stmt->targets.push_back(parsePostfix());
        while (acceptOp(u","));
        return stmt;
    }
    if (w == u"stop"_s) {
        next();
        return std::make_unique<Stmt>(Stmt::Kind::Nop, line);
    }
    if (w == u"next"_s)
        fail(err::UnexpectedNext);
    if (isReserved(t) && w != u"me"_s)
        fail(err::SyntaxError);
    return parseCallOrAssignment(false, false);
}

// dim -> (Dim|ReDim [Preserve]) name ["(" [bounds] ")"] { "," … }
ast::StmtPtr Parser::parseDim(bool reDim)
{
    const int line = next().line; // Dim, ReDim, Public or Private
    std::vector<DimVar> vars;
    bool preserve = false;
    if (reDim && acceptKeyword(u"preserve"))
        preserve = true;
    do {
        DimVar var;
        QString lower;
        const int nameLine = peek().line;
        const QString name = expectName(&lower);
        var.name = std::make_unique<NameExpr>(name, lower, nameLine);
        if (acceptOp(u"(")) {
            var.hasParens = true;
            if (!acceptOp(u")")) {
                do
                    var.bounds.push_back(parseExpression());
                while (acceptOp(u","));
                expectOp(u")", err::ExpectedCloseParen);
            }
        }
        if (reDim && var.bounds.empty())
            fail(err::ExpectedOpenParen);
        vars.push_back(std::move(var));
    } while (acceptOp(u","));
    if (reDim) {
        auto stmt = std::make_unique<ReDimStmt>(line);
        stmt->preserve = preserve;
        stmt->vars = std::move(vars);
        return stmt;
    }
    auto stmt = std::make_unique<DimStmt>(line);
    stmt->vars = std::move(vars);
    return stmt;
}

// const -> Const name "=" expression { "," … }
ast::StmtPtr Parser::parseConst()
{
    const int line = next().line;
    auto stmt = std::make_unique<ConstStmt>(line);
    do {
        QString lower;
        const int nameLine = peek().line;
        const QString name = expectName(&lower);
        expectOp(u"=", err::ExpectedEquals);
        stmt->items.emplace_back(
            std::make_unique<NameExpr>(name, lower, nameLine), parseExpression());
    } while (acceptOp(u","));
    return stmt;
}

// Statements of a single-line If up to Else or the end of the line.
void Parser::parseInlineStatements(Block &block)
{
    for (;;) {
        while (peek().kind == Token::Colon)
            next();
        if (peek().kind == Token::Newline || peek().kind == Token::End || peek().isKeyword(u"else"))
            return;
        if (peek().isKeyword(u"end") && peek(1).isKeyword(u"if")) {
            // "If c Then x : End If" on one line.
            return;
        }
        block.push_back(parseStatement(true));
        expectEndOfStatement();
    }
}

// if -> If expr Then (newline block {ElseIf expr Then block} [Else block] End If
//                    | statements [Else statements])
ast::StmtPtr Parser::parseIf()
{
    const int line = next().line;
    auto stmt = std::make_unique<IfStmt>(line);
    ExprPtr condition = parseExpression();
    expectKeyword(u"then", err::ExpectedThen);
    if (peek().kind != Token::Newline && peek().kind != Token::End) {
        // Single-line form.
        ++m_singleLineIf;
        Block thenBlock;
        parseInlineStatements(thenBlock);
        stmt->branches.emplace_back(std::move(condition), std::move(thenBlock));
        if (acceptKeyword(u"else"))
            parseInlineStatements(stmt->elseBlock);
        if (peek().isKeyword(u"end") && peek(1).isKeyword(u"if")) {
            next();
            next();
        }
        --m_singleLineIf;
        return stmt;
    }
    const int saved = m_singleLineIf;
    m_singleLineIf = 0;
    stmt->branches.emplace_back(std::move(condition), parseBlock());
    for (;;) {
        if (acceptKeyword(u"elseif")) {
            ExprPtr c = parseExpression();
            expectKeyword(u"then", err::ExpectedThen);
            stmt->branches.emplace_back(std::move(c), parseBlock());
            continue;
        }
        if (acceptKeyword(u"else")) {
            stmt->elseBlock = parseBlock();
            continue;
        }
        break;
    }
    expectKeyword(u"end", err::ExpectedEnd);
    expectKeyword(u"if", err::ExpectedIf);
    m_singleLineIf = saved;
    return stmt;
}

// select -> Select Case expr { Case tests block } [Case Else block] End Select
ast::StmtPtr Parser::parseSelect()
{
    const int line = next().line;
    expectKeyword(u"case", err::ExpectedCase);
    auto stmt = std::make_unique<SelectStmt>(line);
    stmt->subject = parseExpression();
    expectEndOfStatement();
    const int saved = m_singleLineIf;
    m_singleLineIf = 0;
    skipSeparators();
    while (acceptKeyword(u"case")) {
        if (acceptKeyword(u"else")) {
            stmt->hasElse = true;
            stmt->elseBlock = parseBlock();
            continue;
        }
        std::vector<CaseTest> tests;
        do {
            // A list of values only: "Case Is > 1" and "Case 1 To 3" are not VBScript.
            CaseTest test;
            test.value = parseExpression();
            tests.push_back(std::move(test));
        } while (acceptOp(u","));
        expectEndOfStatement();
        stmt->cases.emplace_back(std::move(tests), parseBlock());
    }
    expectKeyword(u"end", err::ExpectedEnd);
    expectKeyword(u"select", err::ExpectedSelect);
    m_singleLineIf = saved;
    return stmt;
}

// for -> For name "=" expr To expr [Step expr] block Next [name]
//      | For Each name In expr block Next [name]
ast::StmtPtr Parser::parseFor()
{
    const int line = next().line;
    const int saved = m_singleLineIf;
    m_singleLineIf = 0;
    StmtPtr result;
    if (acceptKeyword(u"each")) {
        auto stmt = std::make_unique<ForEachStmt>(line);
        QString lower;
        const int l = peek().line;
        const QString name = expectName(&lower);
        stmt->element = std::make_unique<NameExpr>(name, lower, l);
        expectKeyword(u"in", err::ExpectedIn);
        stmt->collection = parseExpression();
        expectEndOfStatement();
        stmt->body = parseBlock();
        result = std::move(stmt);
    } else {
        auto stmt = std::make_unique<ForStmt>(line);
        QString lower;
        const int l = peek().line;
        const QString name = expectName(&lower);
        stmt->counter = std::make_unique<NameExpr>(name, lower, l);
        expectOp(u"=", err::ExpectedEquals);
        stmt->from = parseExpression();
        expectKeyword(u"to", err::ExpectedTo);
        stmt->to = parseExpression();
        if (acceptKeyword(u"step"))
            stmt->step = parseExpression();
        expectEndOfStatement();
        stmt->body = parseBlock();
        result = std::move(stmt);
    }
    expectKeyword(u"next", err::ExpectedNext);
    if (peek().kind == Token::Identifier && !isReserved(peek()))
        next();
    m_singleLineIf = saved;
    return result;
}

// do -> Do [(While|Until) expr] block Loop [(While|Until) expr]
ast::StmtPtr Parser::parseDo()
{
    const int line = next().line;
    auto stmt = std::make_unique<DoStmt>(line);
    const int saved = m_singleLineIf;
    m_singleLineIf = 0;
    if (acceptKeyword(u"while")) {
        stmt->test = DoStmt::Test::PreWhile;
        stmt->condition = parseExpression();
    } else if (acceptKeyword(u"until")) {
        stmt->test = DoStmt::Test::PreUntil;
        stmt->condition = parseExpression();
    }
    expectEndOfStatement();
    stmt->body = parseBlock();
    expectKeyword(u"loop", err::ExpectedLoop);
    if (stmt->test == DoStmt::Test::None) {
        if (acceptKeyword(u"while")) {
            stmt->test = DoStmt::Test::PostWhile;
            stmt->condition = parseExpression();
        } else if (acceptKeyword(u"until")) {
            stmt->test = DoStmt::Test::PostUntil;
            stmt->condition = parseExpression();
        }
    }
    m_singleLineIf = saved;
    return stmt;
}

// while -> While expr block Wend
ast::StmtPtr Parser::parseWhile()
{
    const int line = next().line;
    auto stmt = std::make_unique<DoStmt>(line);
    const int saved = m_singleLineIf;
    m_singleLineIf = 0;
    stmt->test = DoStmt::Test::PreWhile;
    stmt->whileWend = true;
    stmt->condition = parseExpression();
    expectEndOfStatement();
    stmt->body = parseBlock();
    expectKeyword(u"wend", err::ExpectedWend);
    m_singleLineIf = saved;
    return stmt;
}

// exit -> Exit (Do|For|Sub|Function|Property)
ast::StmtPtr Parser::parseExit()
{
    const int line = next().line;
    using W = ExitStmt::What;
    if (acceptKeyword(u"do"))
        return std::make_unique<ExitStmt>(W::Do, line);
    if (acceptKeyword(u"for"))
        return std::make_unique<ExitStmt>(W::For, line);
    if (acceptKeyword(u"sub"))
        return std::make_unique<ExitStmt>(W::Sub, line);
    if (acceptKeyword(u"function"))
        return std::make_unique<ExitStmt>(W::Function, line);
    if (acceptKeyword(u"property"))
        return std::make_unique<ExitStmt>(W::Property, line);
    fail(err::InvalidExit);
}

// onerror -> On Error (Resume Next | GoTo 0)
ast::StmtPtr Parser::parseOnError()
{
    const int line = next().line;
    if (!acceptKeyword(u"error"))
        fail(err::SyntaxError);
    if (acceptKeyword(u"resume")) {
        expectKeyword(u"next", err::SyntaxError);
        return std::make_unique<OnErrorStmt>(true, line);
    }
    if (acceptKeyword(u"goto")) {
        const Token &t = peek();
        if (t.kind == Token::Literal && t.value.type() == VarType::Integer
            && t.value.intValue() == 0) {
            next();
            return std::make_unique<OnErrorStmt>(false, line);
        }
    }
    fail(err::SyntaxError);
}

// with -> With expr block End With
ast::StmtPtr Parser::parseWith()
{
    const int line = next().line;
    auto stmt = std::make_unique<WithStmt>(line);
    const int saved = m_singleLineIf;
    m_singleLineIf = 0;
    stmt->object = parseExpression();
    expectEndOfStatement();
    stmt->body = parseBlock();
    expectKeyword(u"end", err::ExpectedEnd);
    expectKeyword(u"with", err::ExpectedWith);
    m_singleLineIf = saved;
    return stmt;
}

namespace {

bool appliedParens(const Expr &e)
{
    if (e.kind == Expr::Kind::Name)
        return static_cast<const NameExpr &>(e).hasParens;
    if (e.kind == Expr::Kind::Member)
        return static_cast<const MemberExpr &>(e).hasParens;
    return e.kind == Expr::Kind::Index;
}

ExprList *argumentsOf(Expr &e)
{
    if (e.kind == Expr::Kind::Name)
        return &static_cast<NameExpr &>(e).args;
    if (e.kind == Expr::Kind::Member)
        return &static_cast<MemberExpr &>(e).args;
    return nullptr;
}

} // namespace

// assignment -> [Set] target "=" expression
// call       -> [Call] target [arguments]
ast::StmtPtr Parser::parseCallOrAssignment(bool isSet, bool explicitCall)
{
    const int line = peek().line;
    if (peek().kind == Token::Identifier && isReserved(peek()) && !peek().isKeyword(u"me"))
        fail(err::SyntaxError);
    ExprPtr target = parsePostfix();
    if (target->kind != Expr::Kind::Name && target->kind != Expr::Kind::Member
        && target->kind != Expr::Kind::Index)
        fail(err::ExpectedStatement);
    if (isSet || peek().isOp(u"=")) {
        if (explicitCall)
            fail(err::ExpectedEndOfStatement);
        expectOp(u"=", err::ExpectedEquals);
        auto stmt = std::make_unique<AssignStmt>(line);
        stmt->isSet = isSet;
        stmt->target = std::move(target);
        stmt->value = parseExpression();
        return stmt;
    }
    auto stmt = std::make_unique<CallStmt>(line);
    if (peek().endsStatement() || (m_singleLineIf > 0 && peek().isKeyword(u"else"))) {
        if (!explicitCall && appliedParens(*target)) {
            // "Foo(x)" as a statement passes x by value, as if it were "(x)".
            ExprList *args = argumentsOf(*target);
            if (args && args->size() > 1)
                fail(err::ParenthesesInSubCall);
            if (args && args->size() == 1 && (*args)[0]->kind != Expr::Kind::Missing) {
                auto wrapped
                    = std::make_unique<UnaryExpr>(UnaryExpr::Op::Plus, std::move((*args)[0]), line);
                wrapped->parenthesized = true;
                (*args)[0] = std::move(wrapped);
            }
        }
        stmt->target = std::move(target);
        return stmt;
    }
    if (explicitCall)
        fail(err::ExpectedEndOfStatement);
    // Arguments without parentheses. When the target ended in "(…)", those parentheses
    // belong to the first argument: "Foo (1) + 2, 3".
    if (appliedParens(*target)) {
        if (target->kind == Expr::Kind::Index) {
            target = std::move(static_cast<IndexExpr &>(*target).target);
        } else {
            argumentsOf(*target)->clear();
            if (target->kind == Expr::Kind::Name)
                static_cast<NameExpr &>(*target).hasParens = false;
            else
                static_cast<MemberExpr &>(*target).hasParens = false;
        }
        m_pos = m_lastCallParen;
    }
    ExprList *args = argumentsOf(*target);
    if (!args) {
        auto index = std::make_unique<IndexExpr>(line);
        index->target = std::move(target);
        parseArguments(index->args, false);
        stmt->target = std::move(index);
        return stmt;
    }
    parseArguments(*args, false);
    stmt->target = std::move(target);
    return stmt;
}

// arguments -> [expr] { "," [expr] }   (an empty position is a missing argument)
void Parser::parseArguments(ExprList &args, bool inParens)
{
    auto atEnd = [&] {
        if (inParens)
            return peek().isOp(u")");
        return peek().endsStatement() || (m_singleLineIf > 0 && peek().isKeyword(u"else"));
    };
    if (atEnd())
        return;
    for (;;) {
        if (peek().isOp(u",") || atEnd())
            args.push_back(std::make_unique<Expr>(Expr::Kind::Missing, peek().line));
        else
            args.push_back(parseExpression());
        if (!acceptOp(u","))
            break;
        if (atEnd())
            args.push_back(std::make_unique<Expr>(Expr::Kind::Missing, peek().line));
    }
}

ast::ExprPtr Parser::parseStandaloneExpression()
{
    skipSeparators();
    ExprPtr e = parseExpression();
    skipSeparators();
    if (peek().kind != Token::End)
        fail(err::ExpectedEndOfStatement);
    return e;
}

ast::ExprPtr Parser::parseExpression()
{
    NestingGuard guard(*this);
    return parseImp();
}

// imp -> eqv { Imp eqv }
ast::ExprPtr Parser::parseImp()
{
    ExprPtr e = parseEqv();
    while (peek().isKeyword(u"imp")) {
        const int line = next().line;
        e = binary(BinaryOp::Imp, std::move(e), parseEqv(), line);
    }
    return e;
}

// eqv -> xor { Eqv xor }
ast::ExprPtr Parser::parseEqv()
{
    ExprPtr e = parseXor();
    while (peek().isKeyword(u"eqv")) {
        const int line = next().line;
        e = binary(BinaryOp::Eqv, std::move(e), parseXor(), line);
    }
    return e;
}

// xor -> or { Xor or }
ast::ExprPtr Parser::parseXor()
{
    ExprPtr e = parseOr();
    while (peek().isKeyword(u"xor")) {
        const int line = next().line;
        e = binary(BinaryOp::Xor, std::move(e), parseOr(), line);
    }
    return e;
}

// or -> and { Or and }
ast::ExprPtr Parser::parseOr()
{
    ExprPtr e = parseAnd();
    while (peek().isKeyword(u"or")) {
        const int line = next().line;
        e = binary(BinaryOp::Or, std::move(e), parseAnd(), line);
    }
    return e;
}

// and -> not { And not }
ast::ExprPtr Parser::parseAnd()
{
    ExprPtr e = parseNot();
    while (peek().isKeyword(u"and")) {
        const int line = next().line;
        e = binary(BinaryOp::And, std::move(e), parseNot(), line);
    }
    return e;
}

// not -> Not not | comparison
ast::ExprPtr Parser::parseNot()
{
    NestingGuard guard(*this);
    if (peek().isKeyword(u"not")) {
        const int line = next().line;
        return bounded(std::make_unique<UnaryExpr>(UnaryExpr::Op::Not, parseNot(), line));
    }
    return parseComparison();
}

// comparison -> concat { (= | <> | < | > | <= | >= | Is) concat }
ast::ExprPtr Parser::parseComparison()
{
    ExprPtr e = parseConcat();
    for (;;) {
        const Token &t = peek();
        BinaryOp op;
        if (t.isOp(u"="))
            op = BinaryOp::Equal;
        else if (t.isOp(u"<>"))
            op = BinaryOp::NotEqual;
        else if (t.isOp(u"<"))
            op = BinaryOp::Less;
        else if (t.isOp(u"<="))
            op = BinaryOp::LessEqual;
        else if (t.isOp(u">"))
            op = BinaryOp::Greater;
        else if (t.isOp(u">="))
            op = BinaryOp::GreaterEqual;
        else if (t.isKeyword(u"is"))
            op = BinaryOp::Is;
        else
            return e;
        const int line = next().line;
        e = binary(op, std::move(e), parseConcat(), line);
    }
}

// concat -> additive { "&" additive }
ast::ExprPtr Parser::parseConcat()
{
    ExprPtr e = parseAdditive();
    while (peek().isOp(u"&")) {
        const int line = next().line;
        e = binary(BinaryOp::Concat, std::move(e), parseAdditive(), line);
    }
    return e;
}

// additive -> modulo { (+|-) modulo }
ast::ExprPtr Parser::parseAdditive()
{
    ExprPtr e = parseModulo();
    for (;;) {
        BinaryOp op;
        if (peek().isOp(u"+"))
            op = BinaryOp::Add;
        else if (peek().isOp(u"-"))
            op = BinaryOp::Subtract;
        else
            return e;
        const int line = next().line;
        e = binary(op, std::move(e), parseModulo(), line);
    }
}

// modulo -> intdiv { Mod intdiv }
ast::ExprPtr Parser::parseModulo()
{
    ExprPtr e = parseIntDivide();
    while (peek().isKeyword(u"mod")) {
        const int line = next().line;
        e = binary(BinaryOp::Modulo, std::move(e), parseIntDivide(), line);
    }
    return e;
}

// intdiv -> multiplicative { "\" multiplicative }
ast::ExprPtr Parser::parseIntDivide()
{
    ExprPtr e = parseMultiplicative();
    while (peek().isOp(u"\\")) {
        const int line = next().line;
        e = binary(BinaryOp::IntDivide, std::move(e), parseMultiplicative(), line);
    }
    return e;
}

// multiplicative -> power { (*|/) power }
ast::ExprPtr Parser::parseMultiplicative()
{
    ExprPtr e = parsePower();
    for (;;) {
        BinaryOp op;
        if (peek().isOp(u"*"))
            op = BinaryOp::Multiply;
        else if (peek().isOp(u"/"))
            op = BinaryOp::Divide;
        else
            return e;
        const int line = next().line;
        e = binary(op, std::move(e), parsePower(), line);
    }
}

// unary -> (-|+) unary | Not not | postfix
// The sign binds tighter than "^" as VBScript has it: -3 ^ 2 is 9. Not may follow an
// operator ("a <> Not b") and then takes a comparison as its operand.
ast::ExprPtr Parser::parseUnary()
{
    NestingGuard guard(*this);
    if (peek().isKeyword(u"not")) {
        const int line = next().line;
        return bounded(std::make_unique<UnaryExpr>(UnaryExpr::Op::Not, parseNot(), line));
    }
    if (peek().isOp(u"-")) {
        const int line = next().line;
        ExprPtr operand = parseUnary();
        if (operand->kind == Expr::Kind::Literal) {
            // Fold negative constants so that -32768 stays an Integer.
            auto &lit = static_cast<LiteralExpr &>(*operand);
            if (lit.value.isNumeric() || lit.value.type() == VarType::Date) {
                lit.value = ops::negate(lit.value);
                lit.asWritten = false;
                if (lit.value.type() == VarType::Long && lit.value.longValue() == -32768)
                    lit.value = Variant(std::int16_t(-32768));
                return operand;
            }
        }
        return bounded(
            std::make_unique<UnaryExpr>(UnaryExpr::Op::Negate, std::move(operand), line));
    }
    if (peek().isOp(u"+")) {
        next();
        return parseUnary();
    }
    return parsePostfix();
}

// power -> unary { "^" unary }
ast::ExprPtr Parser::parsePower()
{
    ExprPtr e = parseUnary();
    while (peek().isOp(u"^")) {
        const int line = next().line;
        e = binary(BinaryOp::Power, std::move(e), parseUnary(), line);
    }
    return e;
}

// postfix -> primary { "." name | "(" arguments ")" }
ast::ExprPtr Parser::parsePostfix()
{
    ExprPtr e = parsePrimary();
    for (;;) {
        if (peek().isOp(u".") && !peek().spaceBefore) {
            const int line = next().line;
            const Token &name = peek();
            if (name.kind != Token::Identifier)
                fail(err::ExpectedIdentifier);
            next();
            auto member = std::make_unique<MemberExpr>(line);
            member->object = std::move(e);
            member->name = name.text;
            member->lower = name.lower;
            e = bounded(std::move(member));
            continue;
        }
        if (peek().isOp(u"(")) {
            const std::size_t open = m_pos;
            const int line = next().line;
            ExprList args;
            parseArguments(args, true);
            expectOp(u")", err::ExpectedCloseParen);
            m_lastCallParen = open;
            if (e->kind == Expr::Kind::Unary) {
                // "(f)(x)" calls f with x, as "f(x)" does.
                auto &wrapped = static_cast<UnaryExpr &>(*e);
                if (wrapped.parenthesized && wrapped.operand->kind == Expr::Kind::Name
                    && !static_cast<NameExpr &>(*wrapped.operand).hasParens)
                    e = std::move(wrapped.operand);
            }
            if (e->kind == Expr::Kind::Name && !static_cast<NameExpr &>(*e).hasParens) {
                auto &name = static_cast<NameExpr &>(*e);
                name.args = std::move(args);
                name.hasParens = true;
            } else if (e->kind == Expr::Kind::Member && !static_cast<MemberExpr &>(*e).hasParens) {
                auto &member = static_cast<MemberExpr &>(*e);
                member.args = std::move(args);
                member.hasParens = true;
            } else {
                auto index = std::make_unique<IndexExpr>(line);
                index->target = std::move(e);
                index->args = std::move(args);
                e = std::move(index);
            }
            e = bounded(std::move(e));
            continue;
        }
        return e;
    }
}

// primary -> literal | name | "(" expr ")" | New name | Me | "." name | True | False | …
ast::ExprPtr Parser::parsePrimary()
{
    const Token &t = peek();
    const int line = t.line;
    if (t.kind == Token::Literal) {
        next();
        return std::make_unique<LiteralExpr>(t.value, line);
    }
    if (t.isOp(u"(")) {
        next();
        ExprPtr inner = parseExpression();
        expectOp(u")", err::ExpectedCloseParen);
        auto wrapped = std::make_unique<UnaryExpr>(UnaryExpr::Op::Plus, std::move(inner), line);
        wrapped->parenthesized = true;
        return bounded(std::move(wrapped));
    }
    if (t.isOp(u".")) {
        // Member of the object of the enclosing With.
        next();
        const Token &name = peek();
        if (name.kind != Token::Identifier)
            fail(err::ExpectedIdentifier);
        next();
        auto member = std::make_unique<MemberExpr>(line);
        member->name = name.text;
        member->lower = name.lower;
        return member;
    }
    if (t.kind != Token::Identifier)
        fail(err::ExpectedExpression);
    if (!t.bracketed) {
        const QString &w = t.lower;
        if (w == u"true"_s || w == u"false"_s) {
            next();
            return std::make_unique<LiteralExpr>(Variant(w == u"true"_s), line);
        }
        if (w == u"empty"_s) {
            next();
            return std::make_unique<LiteralExpr>(Variant(), line);
        }
        if (w == u"null"_s) {
            next();
            return std::make_unique<LiteralExpr>(Variant::null(), line);
        }
        if (w == u"nothing"_s) {
            next();
            return std::make_unique<LiteralExpr>(Variant::nothing(), line);
        }
        if (w == u"me"_s) {
            next();
            return std::make_unique<Expr>(Expr::Kind::Me, line);
        }
        if (w == u"new"_s) {
            next();
            QString lower;
            expectName(&lower);
            return std::make_unique<NewExpr>(lower, line);
        }
        if (isReserved(t))
            fail(err::ExpectedExpression);
    }
    next();
    return std::make_unique<NameExpr>(t.text, t.lower, line);
}

} // namespace script
