#include "ooxml/Xml.h"

#include "ooxml/Error.h"

namespace ooxml {

using namespace Qt::StringLiterals;

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameChar(char c)
{
    return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'';
}

} // namespace

QByteArrayView localName(QByteArrayView qualified)
{
    const qsizetype colon = qualified.indexOf(':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

QByteArrayView XmlToken::localName() const
{
    return ooxml::localName(name);
}

XmlScanner::XmlScanner(QByteArrayView data, const QString &partName)
    : m_data(data)
    , m_part(partName)
{
    // A UTF-8 byte order mark is allowed before the declaration.
    if (m_data.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
}

void XmlScanner::fail(const char *what) const
{
    throw FormatError(u"文件已损坏，无法读取"_s,
        m_part + u": "_s + QString::fromLatin1(what) + u" at byte "_s + QString::number(m_pos));
}

XmlToken XmlScanner::next()
{
    XmlToken t;
    const qsizetype n = m_data.size();
    const char *d = m_data.data();
    t.begin = m_pos;
    if (m_pos >= n) {
        t.kind = XmlToken::EndOfInput;
        t.end = m_pos;
        return t;
    }
    if (d[m_pos] != '<') {
        const qsizetype lt = m_data.indexOf('<', m_pos);
        const qsizetype stop = lt < 0 ? n : lt;
        t.kind = XmlToken::Text;
        t.text = m_data.sliced(m_pos, stop - m_pos);
        m_pos = stop;
        t.end = m_pos;
        return t;
    }
    if (m_pos + 1 >= n)
        fail("truncated tag");
    const char c = d[m_pos + 1];
    if (c == '?') {
        const qsizetype close = m_data.indexOf("?>", m_pos + 2);
        if (close < 0)
            fail("unterminated processing instruction");
        m_pos = close + 2;
        t.kind = XmlToken::Other;
        t.end = m_pos;
        return t;
    }
    if (c == '!') {
        if (m_data.sliced(m_pos).startsWith("<!--")) {
            const qsizetype close = m_data.indexOf("-->", m_pos + 4);
            if (close < 0)
                fail("unterminated comment");
            m_pos = close + 3;
            t.kind = XmlToken::Other;
        } else if (m_data.sliced(m_pos).startsWith("<![CDATA[")) {
            const qsizetype close = m_data.indexOf("]]>", m_pos + 9);
            if (close < 0)
                fail("unterminated CDATA");
            t.kind = XmlToken::CData;
            t.text = m_data.sliced(m_pos + 9, close - m_pos - 9);
            m_pos = close + 3;
        } else {
            fail("document type declarations are not accepted");
        }
        t.end = m_pos;
        return t;
    }
    qsizetype p = m_pos + 1;
    const bool closing = c == '/';
    if (closing)
        ++p;
    const qsizetype nameStart = p;
    while (p < n && isNameChar(d[p]))
        ++p;
    if (p == nameStart)
        fail("tag without a name");
    t.name = m_data.sliced(nameStart, p - nameStart);
    const qsizetype attrStart = p;
    // Scan to the closing '>' outside quoted values.
    char quote = 0;
    while (p < n) {
        const char ch = d[p];
        if (quote) {
            if (ch == quote)
                quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            break;
        } else if (ch == '<') {
            fail("'<' inside a tag");
        }
        ++p;
    }
    if (p >= n)
        fail("unterminated tag");
    qsizetype attrEnd = p;
    if (closing) {
        t.kind = XmlToken::EndTag;
    } else if (p > attrStart && d[p - 1] == '/') {
        t.kind = XmlToken::EmptyTag;
        attrEnd = p - 1;
    } else {
        t.kind = XmlToken::StartTag;
    }
    t.attributes = m_data.sliced(attrStart, attrEnd - attrStart);
    m_pos = p + 1;
    t.end = m_pos;
    return t;
}

qsizetype XmlScanner::skipElement(const XmlToken &start)
{
    if (start.kind == XmlToken::EmptyTag)
        return m_pos;
    int depth = 1;
    for (;;) {
        const XmlToken t = next();
        switch (t.kind) {
        case XmlToken::StartTag:
            ++depth;
            break;
        case XmlToken::EndTag:
            if (--depth == 0)
                return m_pos;
            break;
        case XmlToken::EndOfInput:
            fail("element not closed");
        default:
            break;
        }
    }
}

namespace {

template <typename Match>
std::optional<QByteArrayView> findAttribute(QByteArrayView attrs, Match matches)
{
    qsizetype p = 0;
    const qsizetype n = attrs.size();
    while (p < n) {
        while (p < n && isSpace(attrs[p]))
            ++p;
        const qsizetype nameStart = p;
        while (p < n && isNameChar(attrs[p]))
            ++p;
        const QByteArrayView name = attrs.sliced(nameStart, p - nameStart);
        while (p < n && isSpace(attrs[p]))
            ++p;
        if (p >= n || attrs[p] != '=')
            return std::nullopt;
        ++p;
        while (p < n && isSpace(attrs[p]))
            ++p;
        if (p >= n || (attrs[p] != '"' && attrs[p] != '\''))
            return std::nullopt;
        const char quote = attrs[p++];
        const qsizetype valueStart = p;
        while (p < n && attrs[p] != quote)
            ++p;
        if (p >= n)
            return std::nullopt;
        const QByteArrayView value = attrs.sliced(valueStart, p - valueStart);
        ++p;
        if (matches(name))
            return value;
    }
    return std::nullopt;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QByteArrayView> attribute(QByteArrayView attributes, QByteArrayView name)
{
    return findAttribute(attributes, [&](QByteArrayView n) { return n == name; });
}

std::optional<QByteArrayView> attributeLocal(QByteArrayView attributes, QByteArrayView name)
{
    return findAttribute(attributes, [&](QByteArrayView n) { return localName(n) == name; });
}

QString fromCData(QByteArrayView raw)
{
    if (!raw.contains('\r'))
        return QString::fromUtf8(raw);
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype p = 0; p < raw.size(); ++p) {
        // End-of-line handling: CR LF and a lone CR read as LF.
        if (raw[p] == '\r') {
            out.append('\n');
            if (p + 1 < raw.size() && raw[p + 1] == '\n')
                ++p;
        } else {
            out.append(raw[p]);
        }
    }
    return QString::fromUtf8(out);
}

QString unescape(QByteArrayView raw)
{
    if (!raw.contains('&'))
        return fromCData(raw);
    QByteArray out;
    out.reserve(raw.size());
    qsizetype p = 0;
    while (p < raw.size()) {
        const char c = raw[p];
        if (c == '\r') {
            // End-of-line handling of literal line breaks; "&#13;" stays a CR.
            out.append('\n');
            p += p + 1 < raw.size() && raw[p + 1] == '\n' ? 2 : 1;
            continue;
        }
        if (c != '&') {
            out.append(c);
            ++p;
            continue;
        }
        const qsizetype semi = raw.indexOf(';', p);
        if (semi < 0 || semi - p > 12) {
            out.append(c);
            ++p;
            continue;
        }
        const QByteArrayView entity = raw.sliced(p + 1, semi - p - 1);
        if (entity == "lt")
            out.append('<');
        else if (entity == "gt")
            out.append('>');
        else if (entity == "amp")
            out.append('&');
        else if (entity == "quot")
            out.append('"');
        else if (entity == "apos")
            out.append('\'');
        else if (entity.startsWith('#')) {
            char32_t code = 0;
            bool ok = entity.size() > 1;
            if (entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')) {
                ok = entity.size() > 2;
                for (qsizetype i = 2; i < entity.size() && ok; ++i) {
                    const int h = hexValue(entity[i]);
                    ok = h >= 0 && code < 0x110000;
                    code = code * 16 + char32_t(h);
                }
            } else {
                for (qsizetype i = 1; i < entity.size() && ok; ++i) {
                    ok = entity[i] >= '0' && entity[i] <= '9' && code < 0x110000;
                    code = code * 10 + char32_t(entity[i] - '0');
                }
            }
            if (ok && code > 0 && code < 0x110000 && !(code >= 0xD800 && code <= 0xDFFF))
                out.append(QString::fromUcs4(&code, 1).toUtf8());
        } else {
            out.append(raw.sliced(p, semi - p + 1)); // unknown entity kept as written
        }
        p = semi + 1;
    }
    return QString::fromUtf8(out);
}

QString decodeSpreadsheetEscapes(const QString &text)
{
    if (!text.contains(u"_x"_s))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = true;
            int code = 0;
            for (int k = 2; k < 6 && ok; ++k) {
                const char16_t ch = text[i + k].unicode();
                const int h = ch < 128 ? hexValue(char(ch)) : -1;
                ok = h >= 0;
                code = code * 16 + h;
            }
            if (ok) {
                out.append(QChar(char16_t(code)));
                i += 7;
                continue;
            }
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

namespace {

void appendEscaped(QByteArray &out, QStringView text, bool attribute)
{
    // Fast path: plain text needs no escaping at all.
    bool plain = true;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'_'
            || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out.append(text.toUtf8());
        return;
    }
    QString buffer;
    buffer.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'&':
            buffer.append(u"&amp;"_s);
            continue;
        case u'<':
            buffer.append(u"&lt;"_s);
            continue;
        case u'>':
            buffer.append(u"&gt;"_s);
            continue;
        case u'"':
            if (attribute) {
                buffer.append(u"&quot;"_s);
                continue;
            }
            break;
        case u'_':
            // "_xHHHH_" in the text itself must survive the reader's decoding.
            if (i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
                bool hex = true;
                for (int k = 2; k < 6; ++k)
                    hex = hex && text[i + k].unicode() < 128
                        && hexValue(char(text[i + k].unicode())) >= 0;
                if (hex) {
                    buffer.append(u"_x005F_"_s);
                    continue;
                }
            }
            break;
        default:
            break;
        }
        const bool surrogateOk
            = (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            || (c >= 0xDC00 && c <= 0xDFFF && i > 0 && text[i - 1].isHighSurrogate());
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            || ((c >= 0xD800 && c <= 0xDFFF) && !surrogateOk) || c == 0xFFFE || c == 0xFFFF) {
            buffer.append(
                u"_x"_s + QString::number(int(c), 16).rightJustified(4, u'0').toUpper() + u'_');
            continue;
        }
        if (!attribute && c == u'\r') {
            // A literal CR would read back as a line feed.
            buffer.append(u"_x000D_"_s);
            continue;
        }
        if (attribute && (c == u'\t' || c == u'\n' || c == u'\r')) {
            buffer.append(u"&#%1;"_s.arg(int(c)));
            continue;
        }
        buffer.append(QChar(c));
    }
    out.append(buffer.toUtf8());
}

} // namespace

void appendEscapedText(QByteArray &out, QStringView text)
{
    appendEscaped(out, text, false);
}

void appendEscapedAttribute(QByteArray &out, QStringView text)
{
    appendEscaped(out, text, true);
}

QByteArray escapedAttribute(QStringView text)
{
    QByteArray out;
    appendEscaped(out, text, true);
    return out;
}

namespace {

// Locates attribute `name` in a whole tag: [nameStart, valueEnd+1) including
// the leading whitespace; returns false when absent.
bool locateAttribute(QByteArrayView tag, QByteArrayView name, qsizetype &from, qsizetype &to,
    qsizetype &valueFrom, qsizetype &valueTo)
{
    qsizetype p = 1;
    while (p < tag.size() && isNameChar(tag[p]))
        ++p;
    while (p < tag.size()) {
        const qsizetype spaceStart = p;
        while (p < tag.size() && isSpace(tag[p]))
            ++p;
        const qsizetype nameStart = p;
        while (p < tag.size() && isNameChar(tag[p]))
            ++p;
        if (p == nameStart)
            return false;
        const QByteArrayView attrName = tag.sliced(nameStart, p - nameStart);
        while (p < tag.size() && (isSpace(tag[p]) || tag[p] == '='))
            ++p;
        if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\''))
            return false;
        const char quote = tag[p++];
        const qsizetype vStart = p;
        while (p < tag.size() && tag[p] != quote)
            ++p;
        if (p >= tag.size())
            return false;
        const qsizetype vEnd = p;
        ++p;
        if (attrName == name) {
            from = spaceStart;
            to = p;
            valueFrom = vStart;
            valueTo = vEnd;
            return true;
        }
    }
    return false;
}

} // namespace

QByteArray setAttribute(QByteArrayView startTag, QByteArrayView name, QByteArrayView value)
{
    qsizetype from = 0, to = 0, vFrom = 0, vTo = 0;
    QByteArray out;
    if (locateAttribute(startTag, name, from, to, vFrom, vTo)) {
        out.append(startTag.first(vFrom));
        out.append(value);
        out.append(startTag.sliced(vTo));
        return out;
    }
    qsizetype insertAt = startTag.size() - 1; // before '>'
    if (insertAt > 0 && startTag[insertAt - 1] == '/')
        --insertAt;
    while (insertAt > 1 && isSpace(startTag[insertAt - 1]))
        --insertAt;
    out.append(startTag.first(insertAt));
    out.append(' ');
    out.append(name);
    out.append("=\"");
    out.append(value);
    out.append('"');
    out.append(startTag.sliced(insertAt));
    return out;
}

QByteArray removeAttribute(QByteArrayView startTag, QByteArrayView name)
{
    qsizetype from = 0, to = 0, vFrom = 0, vTo = 0;
    if (!locateAttribute(startTag, name, from, to, vFrom, vTo))
        return startTag.toByteArray();
    QByteArray out;
    out.append(startTag.first(from));
    out.append(startTag.sliced(to));
    return out;
}

} // namespace ooxml
