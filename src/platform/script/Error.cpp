#include "platform/script/Error.h"

#include <QHash>

namespace script {

using namespace Qt::StringLiterals;

Error::Error(Phase phase, int number, QString description, int line, QString token)
    : m_phase(phase)
    , m_number(number)
    , m_description(std::move(description))
    , m_line(line)
    , m_token(std::move(token))
{
    updateWhat();
}

QString Error::message() const
{
    QString text = u"line %1: %2"_s.arg(m_line).arg(m_description);
    if (m_phase == Phase::Compile && !m_token.isEmpty())
        text += u" at '%1'"_s.arg(m_token);
    text += u" (%1)"_s.arg(m_number);
    return text;
}

void Error::updateWhat()
{
    m_what = m_description.toStdString();
}

Interrupted::Interrupted()
    : Error(Phase::Run, err::Interrupted, describe(err::Interrupted))
{ }

QString describe(int number)
{
    static const QHash<int, QString> texts = {
        { 5, u"Invalid procedure call or argument"_s },
        { 6, u"Overflow"_s },
        { 7, u"Out of memory"_s },
        { 9, u"Subscript out of range"_s },
        { 10, u"This array is fixed or temporarily locked"_s },
        { 11, u"Division by zero"_s },
        { 13, u"Type mismatch"_s },
        { 14, u"Out of string space"_s },
        { 18, u"User interrupt occurred"_s },
        { 28, u"Out of stack space"_s },
        { 35, u"Sub or Function not defined"_s },
        { 51, u"Internal error"_s },
        { 53, u"File not found"_s },
        { 91, u"Object variable not set"_s },
        { 92, u"For loop not initialized"_s },
        { 94, u"Invalid use of Null"_s },
        { 424, u"Object required"_s },
        { 429, u"ActiveX component can't create object"_s },
        { 438, u"Object doesn't support this property or method"_s },
        { 445, u"Object doesn't support this action"_s },
        { 450, u"Wrong number of arguments or invalid property assignment"_s },
        { 451, u"Object not a collection"_s },
        { 457, u"This key is already associated with an element of this collection"_s },
        { 500, u"Variable is undefined"_s },
        { 501, u"Illegal assignment"_s },
        { 506, u"Class not defined"_s },
        { 5017, u"Syntax error in regular expression"_s },
        { 32811, u"Element not found"_s },
        { 1001, u"Out of memory"_s },
        { 1002, u"Syntax error"_s },
        { 1003, u"Expected ':'"_s },
        { 1005, u"Expected '('"_s },
        { 1006, u"Expected ')'"_s },
        { 1010, u"Expected identifier"_s },
        { 1011, u"Expected '='"_s },
        { 1012, u"Expected 'If'"_s },
        { 1013, u"Expected 'To'"_s },
        { 1014, u"Expected 'End'"_s },
        { 1015, u"Expected 'Function'"_s },
        { 1016, u"Expected 'Sub'"_s },
        { 1017, u"Expected 'Then'"_s },
        { 1018, u"Expected 'Wend'"_s },
        { 1019, u"Expected 'Loop'"_s },
        { 1020, u"Expected 'Next'"_s },
        { 1021, u"Expected 'Case'"_s },
        { 1022, u"Expected 'Select'"_s },
        { 1023, u"Expected expression"_s },
        { 1024, u"Expected statement"_s },
        { 1025, u"Expected end of statement"_s },
        { 1026, u"Expected integer constant"_s },
        { 1027, u"Expected 'While' or 'Until'"_s },
        { 1029, u"Expected 'With'"_s },
        { 1031, u"Invalid number"_s },
        { 1032, u"Invalid character"_s },
        { 1033, u"Unterminated string constant"_s },
        { 1037, u"Invalid use of 'Me' keyword"_s },
        { 1039, u"Invalid 'exit' statement"_s },
        { 1041, u"Name redefined"_s },
        { 1044, u"Cannot use parentheses when calling a Sub"_s },
        { 1045, u"Expected literal constant"_s },
        { 1046, u"Expected 'In'"_s },
        { 1047, u"Expected 'Class'"_s },
        { 1049, u"Expected Let or Set or Get in property declaration"_s },
        { 1050, u"Expected 'Property'"_s },
        { 1055, u"Unexpected 'Next'"_s },
    };
    return texts.value(number, u"Unknown runtime error"_s);
}

void raise(int number)
{
    throw Error(Error::Phase::Run, number, describe(number));
}

void raise(int number, const QString &description)
{
    throw Error(Error::Phase::Run, number, description);
}

} // namespace script
