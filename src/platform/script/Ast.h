#pragma once

#include <memory>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>

#include "platform/script/Operators.h"
#include "platform/script/Variant.h"

// The syntax tree the parser builds and the interpreter runs. The parser fills in the shape;
// the resolver (Interpreter::resolve…) fills in the bindings (slots, procedures, built-ins) so
// that running never looks a name up by its text.
namespace script::ast {

struct ClassDef;
struct Procedure;
struct Builtin;

struct Expr
{
    enum class Kind { Literal, Name, Member, Index, Unary, Binary, New, Me, Missing };
    explicit Expr(Kind k, int l)
        : kind(k)
        , line(l)
    { }
    virtual ~Expr() = default;
    Kind kind;
    int line;
    int depth = 1; // height of the tree below and including this node (bounded by the parser)
};
using ExprPtr = std::unique_ptr<Expr>;
using ExprList = std::vector<ExprPtr>;

struct LiteralExpr : Expr
{
    LiteralExpr(Variant v, int l)
        : Expr(Kind::Literal, l)
        , value(std::move(v))
    { }
    Variant value;
    // Written as a constant: compared with a string, the string converts to its type. A
    // negative number is a negation and compares as any number does ("-1" = -1 is False).
    bool asWritten = true;
};

// What a bare name stands for once resolved.
enum class Binding {
    Unresolved,
    Undefined, // Option Explicit and never declared: error 500 when used
    Local, // slot in the procedure's frame
    Global, // module-level variable or constant
    Field, // variable of the class whose method runs (Me)
    Procedure, // module-level Sub/Function
    Method, // Sub/Function/Property of the class whose method runs
    Builtin, // runtime library function
    Constant, // vbCrLf and the like: value in constant
};

// name, name(args) or name args (call statements).
struct NameExpr : Expr
{
    NameExpr(QString n, QString low, int l)
        : Expr(Kind::Name, l)
        , name(std::move(n))
        , lower(std::move(low))
    { }
    QString name;
    QString lower;
    ExprList args;
    bool hasParens = false;

    // Mutable: a name left Undefined is bound at run time once ExecuteGlobal declares it.
    mutable Binding binding = Binding::Unresolved;
    mutable int slot = -1;
    mutable Procedure *procedure = nullptr;
    mutable Variant *global = nullptr; // Global: the variable (module variables never move)
    bool isConstant = false; // bound to a Const: assigning raises 501
    const Builtin *builtin = nullptr;
    Variant constant;
};

// object.name(args); object is null for ".name" inside With.
struct MemberExpr : Expr
{
    explicit MemberExpr(int l)
        : Expr(Kind::Member, l)
    { }
    ExprPtr object;
    QString name;
    QString lower;
    ExprList args;
    bool hasParens = false;
};

// expression(args) applied to a value that is not a name: f(1)(2), obj.Items()(0).
struct IndexExpr : Expr
{
    explicit IndexExpr(int l)
        : Expr(Kind::Index, l)
    { }
    ExprPtr target;
    ExprList args;
};

struct UnaryExpr : Expr
{
    enum class Op { Negate, Not, Plus };
    UnaryExpr(Op o, ExprPtr e, int l)
        : Expr(Kind::Unary, l)
        , op(o)
        , operand(std::move(e))
    { }
    Op op;
    ExprPtr operand;
    bool parenthesized = false; // (x) passed as argument: always by value
};

struct BinaryExpr : Expr
{
    BinaryExpr(ops::BinaryOp o, ExprPtr a, ExprPtr b, int l)
        : Expr(Kind::Binary, l)
        , op(o)
        , lhs(std::move(a))
        , rhs(std::move(b))
    { }
    ops::BinaryOp op;
    ExprPtr lhs;
    ExprPtr rhs;
};

struct NewExpr : Expr
{
    NewExpr(QString n, int l)
        : Expr(Kind::New, l)
        , className(std::move(n))
    { }
    QString className; // lower case
    ClassDef *resolved = nullptr;
};

struct Stmt
{
    enum class Kind {
        Call,
        Assign,
        Dim,
        ReDim,
        Erase,
        Const,
        If,
        Select,
        For,
        ForEach,
        Do,
        Exit,
        OnError,
        With,
        Nop,
    };
    Stmt(Kind k, int l)
        : kind(k)
        , line(l)
    { }
    virtual ~Stmt() = default;
    Kind kind;
    int line;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct CallStmt : Stmt
{
    explicit CallStmt(int l)
        : Stmt(Kind::Call, l)
    { }
    ExprPtr target; // NameExpr, MemberExpr or IndexExpr carrying the arguments
};

struct AssignStmt : Stmt
{
    explicit AssignStmt(int l)
        : Stmt(Kind::Assign, l)
    { }
    ExprPtr target;
    ExprPtr value;
    bool isSet = false;
};

struct DimVar
{
    std::unique_ptr<NameExpr> name;
    ExprList bounds; // empty: scalar; "Dim a()": dynamic with hasParens
    bool hasParens = false;
};

struct DimStmt : Stmt
{
    explicit DimStmt(int l)
        : Stmt(Kind::Dim, l)
    { }
    std::vector<DimVar> vars;
};

struct ReDimStmt : Stmt
{
    explicit ReDimStmt(int l)
        : Stmt(Kind::ReDim, l)
    { }
    bool preserve = false;
    std::vector<DimVar> vars;
};

struct EraseStmt : Stmt
{
    explicit EraseStmt(int l)
        : Stmt(Kind::Erase, l)
    { }
    std::vector<ExprPtr> targets;
};

struct ConstStmt : Stmt
{
    explicit ConstStmt(int l)
        : Stmt(Kind::Const, l)
    { }
    std::vector<std::pair<std::unique_ptr<NameExpr>, ExprPtr>> items;
};

struct IfStmt : Stmt
{
    explicit IfStmt(int l)
        : Stmt(Kind::If, l)
    { }
    std::vector<std::pair<ExprPtr, Block>> branches;
    Block elseBlock;
};

struct CaseTest
{
    ExprPtr value;
};

struct SelectStmt : Stmt
{
    explicit SelectStmt(int l)
        : Stmt(Kind::Select, l)
    { }
    ExprPtr subject;
    std::vector<std::pair<std::vector<CaseTest>, Block>> cases;
    Block elseBlock;
    bool hasElse = false;
};

struct ForStmt : Stmt
{
    explicit ForStmt(int l)
        : Stmt(Kind::For, l)
    { }
    ExprPtr counter;
    ExprPtr from;
    ExprPtr to;
    ExprPtr step;
    Block body;
};

struct ForEachStmt : Stmt
{
    explicit ForEachStmt(int l)
        : Stmt(Kind::ForEach, l)
    { }
    ExprPtr element;
    ExprPtr collection;
    Block body;
};

struct DoStmt : Stmt
{
    enum class Test { None, PreWhile, PreUntil, PostWhile, PostUntil };
    explicit DoStmt(int l)
        : Stmt(Kind::Do, l)
    { }
    Test test = Test::None;
    bool whileWend = false; // While … Wend: Exit Do leaves the Do loop around it
    ExprPtr condition;
    Block body;
};

struct ExitStmt : Stmt
{
    enum class What { Do, For, Sub, Function, Property };
    ExitStmt(What w, int l)
        : Stmt(Kind::Exit, l)
        , what(w)
    { }
    What what;
};

struct OnErrorStmt : Stmt
{
    OnErrorStmt(bool resume, int l)
        : Stmt(Kind::OnError, l)
        , resumeNext(resume)
    { }
    bool resumeNext;
};

struct WithStmt : Stmt
{
    explicit WithStmt(int l)
        : Stmt(Kind::With, l)
    { }
    ExprPtr object;
    Block body;
};

struct Param
{
    QString name;
    QString lower;
    bool byRef = true;
    bool isArray = false;
};

struct Procedure
{
    enum class Kind { Sub, Function, PropertyGet, PropertyLet, PropertySet };
    Kind kind = Kind::Sub;
    QString name;
    QString lower;
    std::vector<Param> params;
    Block body;
    bool isPublic = true;
    bool isDefault = false;
    ClassDef *owner = nullptr;
    int line = 0;

    // Filled by the resolver.
    QHash<QString, int> locals; // lower-case name → slot; parameters first
    QSet<int> constants; // slots of Const declarations
    int localCount = 0;
    int resultSlot = -1; // Function and Property Get: slot of the return value
    bool resolved = false;
};

struct ClassField
{
    QString name;
    QString lower;
    bool isPublic = true;
    ExprList bounds;
    bool isArray = false;
};

struct ClassMember
{
    Procedure *method = nullptr; // Sub or Function
    Procedure *get = nullptr;
    Procedure *let = nullptr;
    Procedure *set = nullptr;
};

struct ClassDef
{
    QString name;
    QString lower;
    std::vector<ClassField> fields;
    QHash<QString, int> fieldIndex;
    QHash<QString, ClassMember> members;
    std::vector<std::unique_ptr<Procedure>> procedures;
    Procedure *initialize = nullptr;
    Procedure *terminate = nullptr;
    QString defaultMember; // lower case, empty when none
    int line = 0;
};

// One piece of code added to the engine.
struct Module
{
    Block statements;
    std::vector<std::unique_ptr<Procedure>> procedures;
    std::vector<std::unique_ptr<ClassDef>> classes;
    bool optionExplicit = false;
};

} // namespace script::ast
