#include "document/detail/MainPart.h"

#include "document/Error.h"
#include "ooxml/Xml.h"

namespace document::detail {

using namespace Qt::StringLiterals;
using ooxml::unescape;
using ooxml::XmlScanner;
using ooxml::XmlToken;

namespace {

constexpr QByteArrayView kWordNamespace
    = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr QByteArrayView kStrictWordNamespace = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// The prefix (with its colon) that the root's attributes bind to the
// WordprocessingML namespace; "" for the default namespace; "w:" when none does.
QByteArray wordPrefix(QByteArrayView attributes)
{
    for (const QByteArrayView uri : { kWordNamespace, kStrictWordNamespace }) {
        qsizetype at = 0;
        while ((at = attributes.indexOf(uri, at)) >= 0) {
            qsizetype p = at - 1; // the opening quote
            const qsizetype valueEnd = at + uri.size();
            at = valueEnd;
            if (p < 0 || (attributes[p] != '"' && attributes[p] != '\'')
                || valueEnd >= attributes.size() || attributes[valueEnd] != attributes[p])
                continue;
            --p;
            while (p >= 0 && attributes[p] == ' ')
                --p;
            if (p < 0 || attributes[p] != '=')
                continue;
            --p;
            while (p >= 0 && attributes[p] == ' ')
                --p;
            const qsizetype nameEnd = p + 1;
            while (p >= 0 && attributes[p] != ' ' && attributes[p] != '\t' && attributes[p] != '\n'
                && attributes[p] != '\r')
                --p;
            const QByteArrayView name = attributes.sliced(p + 1, nameEnd - p - 1);
            if (name == "xmlns")
                return {};
            if (name.startsWith("xmlns:"))
                return name.sliced(6).toByteArray() + ':';
        }
    }
    return "w:";
}

} // namespace

MainPart::MainPart(QByteArray xml, const QString &partName, const QString &fileName)
    : m_xml(std::move(xml))
{
    try {
        parse(partName, fileName);
    } catch (const ooxml::FormatError &error) {
        // The scanner's own message does not name the file.
        throw FormatError(u"“%1”已损坏，无法作为Word文档读取"_s.arg(fileName), error.detail());
    }
}

QByteArray MainPart::qualified(QByteArrayView local) const
{
    return m_prefix + local.toByteArray();
}

// Reads the body of the main part into the part's paragraphs and slots.
class MainPart::Reader
{
public:
    Reader(MainPart &part, const QString &partName, const QString &fileName)
        : m_part(part)
        , m_scanner(part.m_xml, partName)
        , m_partName(partName)
        , m_fileName(fileName)
    { }

    // document -> root element whose prefix names every other element
    void readRoot();
    // body -> (start tag | end tag | empty tag | text)* until the root closes
    void readBody();

private:
    [[noreturn]] void fail(const char *what) const;
    QByteArray name(const char *local) const { return m_part.m_prefix + local; }
    void startElement(const XmlToken &t);
    // w:t -> (text | CDATA | comment)* </w:t>
    void readText(const XmlToken &start);
    // A child element of a run that is not text takes a place in the text.
    void runContent(QByteArrayView element);
    void readRest();

    MainPart &m_part;
    XmlScanner m_scanner;
    const QString &m_partName;
    const QString &m_fileName;
    XmlToken m_root;
    QByteArray m_paragraph, m_run, m_text, m_runProperties, m_pageBreakMark, m_tab, m_break,
        m_carriage;
    QList<QByteArray> m_skipped; // not main text: their content is passed over
    QList<QByteArrayView> m_open; // the open elements, innermost last
    QList<int> m_paragraphs; // the open paragraphs, innermost last
};

void MainPart::Reader::fail(const char *what) const
{
    throw FormatError(u"“%1”已损坏，无法作为Word文档读取"_s.arg(m_fileName),
        m_partName + u": "_s + QString::fromLatin1(what) + u" at byte "_s
            + QString::number(m_scanner.position()));
}

void MainPart::Reader::readRoot()
{
    do {
        m_root = m_scanner.next();
        if (m_root.kind == XmlToken::EndOfInput || m_root.kind == XmlToken::EndTag
            || (m_root.kind == XmlToken::Text && !m_root.text.trimmed().isEmpty()))
            fail("no root element");
    } while (!m_root.isStart());
    m_part.m_prefix = wordPrefix(m_root.attributes);
    if (m_root.name != name("document"))
        fail("the root is not a document element");
    m_paragraph = name("p");
    m_run = name("r");
    m_text = name("t");
    m_runProperties = name("rPr");
    m_pageBreakMark = name("lastRenderedPageBreak");
    m_tab = name("tab");
    m_break = name("br");
    m_carriage = name("cr");
    m_skipped = { name("txbxContent"), name("del"), name("moveFrom"), "mc:Fallback" };
}

void MainPart::Reader::readBody()
{
    if (m_root.kind == XmlToken::EmptyTag)
        return;
    m_open = { m_root.name };
    for (;;) {
        const XmlToken t = m_scanner.next();
        switch (t.kind) {
        case XmlToken::EndOfInput:
            fail("element not closed");
        case XmlToken::Text:
        case XmlToken::CData:
        case XmlToken::Other:
            break;
        case XmlToken::EmptyTag:
            // An empty paragraph holds no text.
            if (t.name != m_paragraph)
                runContent(t.name);
            break;
        case XmlToken::StartTag:
            startElement(t);
            break;
        case XmlToken::EndTag:
            if (m_open.last() != t.name)
                fail("end tag does not match");
            m_open.removeLast();
            if (t.name == m_paragraph && !m_paragraphs.isEmpty())
                m_paragraphs.removeLast();
            if (m_open.isEmpty())
                return readRest();
            break;
        }
    }
}

void MainPart::Reader::startElement(const XmlToken &t)
{
    if (m_skipped.contains(t.name)) {
        runContent(t.name);
        m_scanner.skipElement(t);
        return;
    }
    if (t.name == m_text && !m_paragraphs.isEmpty() && m_open.last() == m_run)
        return readText(t);
    runContent(t.name);
    if (t.name == m_paragraph) {
        m_paragraphs.append(int(m_part.m_paragraphs.size()));
        m_part.m_paragraphs.append(Paragraph());
    }
    m_open.append(t.name);
}

void MainPart::Reader::readText(const XmlToken &start)
{
    TextSlot slot;
    slot.begin = start.begin;
    for (;;) {
        const XmlToken inner = m_scanner.next();
        if (inner.kind == XmlToken::Text)
            slot.text += unescape(inner.text);
        else if (inner.kind == XmlToken::CData)
            slot.text += QString::fromUtf8(inner.text);
        else if (inner.kind == XmlToken::EndTag && inner.name == m_text)
            break;
        else if (inner.kind != XmlToken::Other)
            fail("unexpected content in a text element");
    }
    slot.end = m_scanner.position();
    if (slot.text.isEmpty())
        return;
    Paragraph &paragraph = m_part.m_paragraphs[m_paragraphs.last()];
    slot.paragraph = m_paragraphs.last();
    slot.offset = paragraph.text.size();
    paragraph.text += slot.text;
    paragraph.textSlots.append(int(m_part.m_slots.size()));
    m_part.m_slots.append(std::move(slot));
}

void MainPart::Reader::runContent(QByteArrayView element)
{
    if (m_paragraphs.isEmpty() || m_open.last() != m_run || element == m_runProperties
        || element == m_pageBreakMark)
        return;
    char16_t stand = MainPart::kBoundary;
    if (element == m_tab)
        stand = u'\t';
    else if (element == m_break || element == m_carriage)
        stand = u'\n';
    m_part.m_paragraphs[m_paragraphs.last()].text.append(QChar(stand));
}

// Only white space, comments and processing instructions may follow the root.
void MainPart::Reader::readRest()
{
    for (XmlToken rest = m_scanner.next(); rest.kind != XmlToken::EndOfInput;
         rest = m_scanner.next()) {
        if (rest.kind != XmlToken::Other
            && !(rest.kind == XmlToken::Text && rest.text.trimmed().isEmpty()))
            fail("content after the root element");
    }
}

void MainPart::parse(const QString &partName, const QString &fileName)
{
    Reader reader(*this, partName, fileName);
    reader.readRoot();
    reader.readBody();
}

} // namespace document::detail
