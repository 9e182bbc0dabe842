#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "platform/script/Ast.h"
#include "platform/script/Lexer.h"

namespace script {

// Parses VBScript source into a syntax tree. Every method throws script::Error (compile phase)
// with VBScript's number, the line and the token at which parsing stopped.
class Parser
{
public:
    explicit Parser(const QString &source, int firstLine = 1);

    // module -> { option | class | procedure | declaration | statement }
    std::unique_ptr<ast::Module> parseModule();
    // A single expression and nothing else (Eval).
    ast::ExprPtr parseStandaloneExpression();

private:
    const Token &peek(std::size_t ahead = 0) const;
    const Token &next();
    bool acceptKeyword(const char16_t *word);
    void expectKeyword(const char16_t *word, int error);
    bool acceptOp(const char16_t *op);
    void expectOp(const char16_t *op, int error);
    [[noreturn]] void fail(int error) const;
    void skipSeparators();
    void expectEndOfStatement();
    QString expectName(QString *lower = nullptr);
    bool atBlockEnd() const;
    bool isReserved(const Token &token) const;
    struct NestingGuard
    {
        explicit NestingGuard(Parser &parser);
        ~NestingGuard() { --m_parser.m_nesting; }
        Parser &m_parser;
    };

    void parseTopLevel(ast::Module &module);
    std::unique_ptr<ast::Procedure> parseProcedure(
        bool isPublic, bool isDefault, ast::ClassDef *owner);
    std::unique_ptr<ast::ClassDef> parseClass();
    std::vector<ast::Param> parseParams();

    ast::Block parseBlock();
    ast::StmtPtr parseStatement(bool singleLine);
    void parseInlineStatements(ast::Block &block);
    ast::StmtPtr parseDim(bool reDim);
    ast::StmtPtr parseConst();
    ast::StmtPtr parseIf();
    ast::StmtPtr parseSelect();
    ast::StmtPtr parseFor();
    ast::StmtPtr parseDo();
    ast::StmtPtr parseWhile();
    ast::StmtPtr parseExit();
    ast::StmtPtr parseOnError();
    ast::StmtPtr parseWith();
    ast::StmtPtr parseCallOrAssignment(bool isSet, bool explicitCall);

    ast::ExprPtr parseExpression();
    ast::ExprPtr parseImp();
    ast::ExprPtr parseEqv();
    ast::ExprPtr parseXor();
    ast::ExprPtr parseOr();
    ast::ExprPtr parseAnd();
    ast::ExprPtr parseNot();
    ast::ExprPtr parseComparison();
    ast::ExprPtr parseConcat();
    ast::ExprPtr parseAdditive();
    ast::ExprPtr parseModulo();
    ast::ExprPtr parseIntDivide();
    ast::ExprPtr parseMultiplicative();
    ast::ExprPtr parseUnary();
    ast::ExprPtr parsePower();
    ast::ExprPtr parsePostfix();
    ast::ExprPtr parsePrimary();
    void parseArguments(ast::ExprList &args, bool inParens);
    // Sets the depth of a node just built from its children; fails with error 28 when the tree
    // gets too deep for the resolver and the evaluator (which recurse over it).
    ast::ExprPtr bounded(ast::ExprPtr expr);
    template <typename... Args> ast::ExprPtr binary(Args &&...args)
    {
        return bounded(std::make_unique<ast::BinaryExpr>(std::forward<Args>(args)...));
    }

    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    std::size_t m_lastCallParen = 0; // token index of the last "(" that applied arguments
    int m_singleLineIf = 0;
    bool m_inProcedure = false;
    // Procedures declared inside blocks of module code, added to the module at its end.
    std::vector<std::unique_ptr<ast::Procedure>> m_hoisted;
    int m_nesting = 0; // nested blocks and expressions, bounded to keep the stack safe
};

} // namespace script
