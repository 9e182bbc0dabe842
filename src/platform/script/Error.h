#pragma once

#include <exception>
#include <string>

#include <QString>

namespace script {

// Errors of the script engine.
//
// Every failure of the engine is thrown as a script::Error: compile errors (the text does not
// parse) and run-time errors (raised while the code runs, by the code itself through Err.Raise
// or by the engine and its objects). Each carries VBScript's error number and description, the
// phase and the 1-based line of the statement that failed (0 when unknown). Compile errors also
// name the token at which parsing stopped. Host objects throw script::Error (usually through
// raise()) to report failures to the script, where On Error Resume Next can catch them.
class Error : public std::exception
{
public:
    enum class Phase { Compile, Run };

    Error(Phase phase, int number, QString description, int line = 0, QString token = {});

    Phase phase() const { return m_phase; }
    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const QString &source() const { return m_source; }
    void setSource(const QString &source) { m_source = source; }
    int line() const { return m_line; }
    void setLine(int line) { m_line = line; }
    // Err.Raise's help file and context, kept for the Err object that traps the error.
    const QString &helpFile() const { return m_helpFile; }
    int helpContext() const { return m_helpContext; }
    void setHelp(const QString &file, int context)
    {
        m_helpFile = file;
        m_helpContext = context;
    }
    // The token a compile error stopped at (empty for run-time errors).
    const QString &token() const { return m_token; }

    // "line N: description (number)", with the token for compile errors.
    QString message() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    void updateWhat();

    Phase m_phase;
    int m_number;
    QString m_description;
    QString m_source;
    QString m_helpFile;
    int m_helpContext = 0;
    int m_line;
    QString m_token;
    std::string m_what;
};

// Thrown when the host interrupts a run. On Error Resume Next does not catch it.
class Interrupted : public Error
{
public:
    Interrupted();
};

// VBScript's run-time error numbers used by the engine.
namespace err {
inline constexpr int InvalidCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int ArrayLocked = 10;
inline constexpr int DivisionByZero = 11;
inline constexpr int OutOfStringSpace = 14;
inline constexpr int TypeMismatch = 13;
inline constexpr int OutOfStack = 28;
inline constexpr int SubNotDefined = 35;
inline constexpr int ObjectNotSet = 91;
inline constexpr int InvalidNull = 94;
inline constexpr int ObjectRequired = 424;
inline constexpr int CannotCreateObject = 429;
inline constexpr int NoSuchMember = 438;
inline constexpr int NoSuchAction = 445;
inline constexpr int WrongArgumentCount = 450;
inline constexpr int NotACollection = 451;
inline constexpr int KeyExists = 457;
inline constexpr int VariableUndefined = 500;
inline constexpr int IllegalAssignment = 501;
inline constexpr int ClassNotDefined = 506;
inline constexpr int RegExpSyntax = 5017;
inline constexpr int ElementNotFound = 32811;
inline constexpr int Interrupted = 18;

// Compile errors.
inline constexpr int SyntaxError = 1002;
inline constexpr int ExpectedOpenParen = 1005;
inline constexpr int ExpectedCloseParen = 1006;
inline constexpr int ExpectedIdentifier = 1010;
inline constexpr int ExpectedEquals = 1011;
inline constexpr int ExpectedIf = 1012;
inline constexpr int ExpectedTo = 1013;
inline constexpr int ExpectedEnd = 1014;
inline constexpr int ExpectedFunction = 1015;
inline constexpr int ExpectedSub = 1016;
inline constexpr int ExpectedThen = 1017;
inline constexpr int ExpectedWend = 1018;
inline constexpr int ExpectedLoop = 1019;
inline constexpr int ExpectedNext = 1020;
inline constexpr int ExpectedCase = 1021;
inline constexpr int ExpectedSelect = 1022;
inline constexpr int ExpectedExpression = 1023;
inline constexpr int ExpectedStatement = 1024;
inline constexpr int ExpectedEndOfStatement = 1025;
inline constexpr int ExpectedInteger = 1026;
inline constexpr int ExpectedWhileUntil = 1027;
inline constexpr int ExpectedWith = 1029;
inline constexpr int InvalidNumber = 1031;
inline constexpr int InvalidCharacter = 1032;
inline constexpr int UnterminatedString = 1033;
inline constexpr int InvalidMe = 1037;
inline constexpr int InvalidExit = 1039;
inline constexpr int NameRedefined = 1041;
inline constexpr int ExpectedLiteral = 1045;
inline constexpr int ExpectedIn = 1046;
inline constexpr int ExpectedClass = 1047;
inline constexpr int ExpectedProperty = 1050;
inline constexpr int ExpectedLetSetGet = 1049;
inline constexpr int UnexpectedNext = 1055;
inline constexpr int ParenthesesInSubCall = 1044;
} // namespace err

// VBScript's description for an error number ("Type mismatch"); "Unknown runtime error" when
// the number has none.
QString describe(int number);

// Throws a run-time error with VBScript's description of number.
[[noreturn]] void raise(int number);
// Throws a run-time error with its own description.
[[noreturn]] void raise(int number, const QString &description);

} // namespace script
