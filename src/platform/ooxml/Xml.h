#pragma once

// A small pull tokenizer over XML bytes that reports byte offsets, so parts
// can be edited in place and sheet data read without building a tree. It
// understands what OOXML parts contain (tags, attributes, text, CDATA,
// comments, processing instructions) and refuses document type
// declarations. It reads bytes only and writes nothing; the helpers below
// escape, unescape and edit tags as byte strings. Malformed input throws
// ooxml::FormatError naming the part and the byte offset.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace ooxml {

struct XmlToken
{
    enum Kind { StartTag, EndTag, EmptyTag, Text, CData, Other, EndOfInput };
    Kind kind = EndOfInput;
    qsizetype begin = 0; // whole token [begin, end)
    qsizetype end = 0;
    QByteArrayView name; // qualified name of a tag
    QByteArrayView attributes; // raw attribute text of a start/empty tag
    QByteArrayView text; // raw text (still escaped) or CDATA content

    QByteArrayView localName() const;
    bool isStart() const { return kind == StartTag || kind == EmptyTag; }
};

class XmlScanner
{
public:
    XmlScanner(QByteArrayView data, const QString &partName);
    XmlToken next();
    qsizetype position() const { return m_pos; }
    void seek(qsizetype position) { m_pos = position; }
    // Skips the content of the element whose start tag was just read
    // (nothing for an empty tag); returns the offset after its end tag.
    qsizetype skipElement(const XmlToken &start);
    [[noreturn]] void fail(const char *what) const;

private:
    QByteArrayView m_data;
    QString m_part;
    qsizetype m_pos = 0;
};

QByteArrayView localName(QByteArrayView qualified);
// The raw (escaped) value of attribute `name` (matched as written, e.g. "r:id").
std::optional<QByteArrayView> attribute(QByteArrayView attributes, QByteArrayView name);
// Same, matched by local name (prefix ignored).
std::optional<QByteArrayView> attributeLocal(QByteArrayView attributes, QByteArrayView name);
// Resolves entity and character references; literal CR LF and CR read as LF
// (XML end-of-line handling), while a "&#13;" reference stays a CR.
QString unescape(QByteArrayView raw);
// The text of a CDATA section, with the same end-of-line handling.
QString fromCData(QByteArrayView raw);
// Decodes the _xHHHH_ escapes spreadsheets use for control characters.
QString decodeSpreadsheetEscapes(const QString &text);

// Escapes for writing (text content / attribute values); control characters
// (and a CR in text content) become _xHHHH_ and a literal "_x" that would read as such an escape is
// protected.
void appendEscapedText(QByteArray &out, QStringView text);
void appendEscapedAttribute(QByteArray &out, QStringView text);
QByteArray escapedAttribute(QStringView text);

// Returns `startTag` (a whole start or empty tag) with attribute `name` set
// to `value` (already escaped), replacing an existing value or adding it.
QByteArray setAttribute(QByteArrayView startTag, QByteArrayView name, QByteArrayView value);
QByteArray removeAttribute(QByteArrayView startTag, QByteArrayView name);

} // namespace ooxml
