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

void MainPart::parse(const QString &partName, const QString &fileName)
{
    XmlScanner scanner(m_xml, partName);
    const auto fail = [&](const char *what) {
        throw FormatError(u"“%1”已损坏，无法作为Word文档读取"_s.arg(fileName),
            partName + u": "_s + QString::fromLatin1(what) + u" at byte "_s
                + QString::number(scanner.position()));
    };

    // The root element names the prefix every other name is matched with.
    XmlToken root;
    do {
        root = scanner.next();
        if (root.kind == XmlToken::EndOfInput || root.kind == XmlToken::EndTag
            || (root.kind == XmlToken::Text && !root.text.trimmed().isEmpty()))
            fail("no root element");
    } while (!root.isStart());
    m_prefix = wordPrefix(root.attributes);
    const QByteArray p = m_prefix;
    if (root.name != QByteArray(p + "document"))
        fail("the root is not a document element");
    if (root.kind == XmlToken::EmptyTag)
        return;

    const QByteArray paragraphName = p + "p";
    const QByteArray runName = p + "r";
    const QByteArray textName = p + "t";
    const QByteArray runPropertiesName = p + "rPr";
    const QByteArray pageBreakMark = p + "lastRenderedPageBreak";
    const QByteArray tabName = p + "tab";
    const QByteArray breakName = p + "br";
    const QByteArray carriageName = p + "cr";
    // Not main text: their whole content is passed over.
    const QList<QByteArray> skipped = { QByteArray(p + "txbxContent"), QByteArray(p + "del"),
        QByteArray(p + "moveFrom"), QByteArrayLiteral("mc:Fallback") };

    QList<QByteArrayView> open { root.name };
    QList<int> paragraphs; // the open paragraphs, innermost last

    // A child element of a run that is not text.
    const auto runContent = [&](QByteArrayView name) {
        if (paragraphs.isEmpty() || open.last() != runName || name == runPropertiesName
            || name == pageBreakMark)
            return;
        char16_t stand = MainPart::kBoundary;
        if (name == tabName)
            stand = u'\t';
        else if (name == breakName || name == carriageName)
            stand = u'\n';
        m_paragraphs[paragraphs.last()].text.append(QChar(stand));
    };

    for (;;) {
        const XmlToken t = scanner.next();
        switch (t.kind) {
        case XmlToken::EndOfInput:
            fail("element not closed");
            break;
        case XmlToken::Text:
        case XmlToken::CData:
        case XmlToken::Other:
            break;
        case XmlToken::EmptyTag:
            if (t.name == paragraphName) {
                // An empty paragraph holds no text.
            } else {
                runContent(t.name);
            }
            break;
        case XmlToken::StartTag:
            if (skipped.contains(t.name)) {
                runContent(t.name);
                scanner.skipElement(t);
                break;
            }
            if (t.name == textName && !paragraphs.isEmpty() && open.last() == runName) {
                TextSlot slot;
                slot.begin = t.begin;
                for (;;) {
                    const XmlToken inner = scanner.next();
                    if (inner.kind == XmlToken::Text)
                        slot.text += unescape(inner.text);
                    else if (inner.kind == XmlToken::CData)
                        slot.text += QString::fromUtf8(inner.text);
                    else if (inner.kind == XmlToken::EndTag && inner.name == textName)
                        break;
                    else if (inner.kind != XmlToken::Other)
                        fail("unexpected content in a text element");
                }
                slot.end = scanner.position();
                if (slot.text.isEmpty())
                    break;
                Paragraph &paragraph = m_paragraphs[paragraphs.last()];
                slot.paragraph = paragraphs.last();
                slot.offset = paragraph.text.size();
                paragraph.text += slot.text;
                paragraph.textSlots.append(int(m_slots.size()));
                m_slots.append(std::move(slot));
                break;
            }
            runContent(t.name);
            if (t.name == paragraphName) {
                paragraphs.append(int(m_paragraphs.size()));
                m_paragraphs.append(Paragraph());
            }
            open.append(t.name);
            break;
        case XmlToken::EndTag:
            if (open.last() != t.name)
                fail("end tag does not match");
            open.removeLast();
            if (t.name == paragraphName && !paragraphs.isEmpty())
                paragraphs.removeLast();
            if (open.isEmpty()) {
                // Only white space, comments and processing instructions may follow.
                for (XmlToken rest = scanner.next(); rest.kind != XmlToken::EndOfInput;
                     rest = scanner.next()) {
                    if (rest.kind != XmlToken::Other
                        && !(rest.kind == XmlToken::Text && rest.text.trimmed().isEmpty()))
                        fail("content after the root element");
                }
                return;
            }
            break;
        }
    }
}

} // namespace document::detail
