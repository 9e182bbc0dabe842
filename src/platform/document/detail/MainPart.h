#pragma once

// The main document part (word/document.xml) read once: where its visible
// text lies, paragraph by paragraph, so that a find-and-replace can be planned
// on the text and applied to the bytes.
//
// What counts as main text: every w:t of a run inside a paragraph, at any
// depth — table cells and nested tables, hyperlinks, content controls, smart
// tags, simple fields, inserted text. Not searched: text boxes
// (w:txbxContent), the fallback copy of alternate content, deleted and
// moved-away text, field codes. Headers, footers, notes and comments live in
// other parts and are never read.
//
// The text of a paragraph joins its w:t texts in order. A tab or line break
// of a run stands in the text as '\t' or '\n'; every other element inside a
// run that is not text (a drawing, a field character, a symbol, a note
// reference) stands as U+FFFF, so that no find text matches across it.
// Elements between runs (bookmarks, proofing marks, the start and end of a
// hyperlink or content control) take no place in the text.
//
// Malformed XML throws document::FormatError naming the part.

#include <QByteArray>
#include <QList>
#include <QString>

namespace document::detail {

// One w:t element holding text.
struct TextSlot
{
    qsizetype begin = 0; // '<' of the start tag
    qsizetype end = 0; // after the end tag
    QString text; // the decoded text
    int paragraph = 0;
    qsizetype offset = 0; // where `text` starts in the paragraph's text
};

struct Paragraph
{
    QString text;
    QList<int> textSlots; // indices into MainPart::textSlots(), in order
};

class MainPart
{
public:
    // Stands in the text for an element that no find text may cross.
    static constexpr char16_t kBoundary = 0xFFFF;

    // Reads `xml`; `partName` and `fileName` name it in errors.
    MainPart(QByteArray xml, const QString &partName, const QString &fileName);

    const QByteArray &xml() const { return m_xml; }
    const QList<TextSlot> &textSlots() const { return m_slots; }
    const QList<Paragraph> &paragraphs() const { return m_paragraphs; }
    // The qualified name of WordprocessingML element `local` as this part
    // writes it ("w:t").
    QByteArray qualified(QByteArrayView local) const;

private:
    class Reader;
    void parse(const QString &partName, const QString &fileName);

    QByteArray m_xml;
    QByteArray m_prefix; // of the WordprocessingML namespace, with its colon ("w:")
    QList<TextSlot> m_slots;
    QList<Paragraph> m_paragraphs;
};

} // namespace document::detail
