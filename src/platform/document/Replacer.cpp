#include "document/Replacer.h"

#include "document/Document.h"
#include "document/detail/MainPart.h"
#include "ooxml/SafeWrite.h"

#include <QHash>

#include <algorithm>

namespace document {

using detail::MainPart;
using detail::TextSlot;

namespace {

bool searchable(const QString &find)
{
    return !find.isEmpty() && !find.contains(u'\t') && !find.contains(u'\n')
        && !find.contains(u'\r') && !find.contains(QChar(MainPart::kBoundary));
}

// A character XML 1.0 can hold in text (surrogates are checked as pairs).
bool xmlCharacter(char16_t c)
{
    return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\n' || c == u'\r';
}

void appendEscaped(QString &out, QChar ch)
{
    switch (ch.unicode()) {
    case u'&':
        out += QLatin1StringView("&amp;");
        break;
    case u'<':
        out += QLatin1StringView("&lt;");
        break;
    case u'>':
        out += QLatin1StringView("&gt;");
        break;
    case u'\r':
        out += QLatin1StringView("&#13;");
        break;
    default:
        out += ch;
    }
}

// Text that was already in the document, written back as it was.
void appendKept(QByteArray &out, QStringView text)
{
    if (text.isEmpty())
        return;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar ch : text)
        appendEscaped(escaped, ch);
    out += escaped.toUtf8();
}

struct Markup
{
    QByteArray openText; // <w:t xml:space="preserve">
    QByteArray closeText; // </w:t>
    QByteArray lineBreak; // <w:br/>
    QByteArray tab; // <w:tab/>
};

// A value as the content of a text element: line ends and tabs close the
// text element, add the run's own element and open a new text element.
QByteArray renderValue(const QString &value, const Markup &markup)
{
    QByteArray out;
    QString chunk;
    const auto flush = [&] {
        out += chunk.toUtf8();
        chunk.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == u'\t') {
            if (c == u'\r' && i + 1 < value.size() && value.at(i + 1) == u'\n')
                ++i;
            flush();
            out += markup.closeText;
            out += c == u'\t' ? markup.tab : markup.lineBreak;
            out += markup.openText;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
                chunk += value.at(i);
                chunk += value.at(++i);
            }
        } else if (!QChar::isLowSurrogate(c) && xmlCharacter(c)) {
            appendEscaped(chunk, QChar(c));
        }
    }
    flush();
    return out;
}

} // namespace

Replacer::Replacer(const Document &document, QStringList findTexts)
    : m_document(document)
    , m_findTexts(std::move(findTexts))
{
    plan();
}

int Replacer::occurrences(int index) const
{
    return int(std::count_if(m_matches.cbegin(), m_matches.cend(),
        [index](const Match &match) { return match.find == index; }));
}

void Replacer::plan()
{
    const MainPart &part = m_document.mainPart();
    QList<int> usable;
    for (int f = 0; f < m_findTexts.size(); ++f) {
        if (searchable(m_findTexts.at(f)))
            usable.append(f);
    }
    if (usable.isEmpty())
        return;

    const QList<detail::Paragraph> &paragraphs = part.paragraphs();
    QList<Match> candidates;
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString &text = paragraphs.at(p).text;
        candidates.clear();
        for (const int f : usable) {
            const QString &find = m_findTexts.at(f);
            for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find, at + 1))
                candidates.append({ p, at, find.size(), f });
        }
        if (candidates.isEmpty())
            continue;
        // Left to right; at one position the earlier find text wins; the
        // text of a match is not read again.
        std::sort(candidates.begin(), candidates.end(), [](const Match &a, const Match &b) {
            return a.start != b.start ? a.start < b.start : a.find < b.find;
        });
        qsizetype next = 0;
        for (const Match &candidate : std::as_const(candidates)) {
            if (candidate.start < next)
                continue;
            m_matches.append(candidate);
            next = candidate.start + candidate.length;
        }
    }

    // Each match as cuts of the text slots it covers.
    const QList<TextSlot> &allSlots = part.textSlots();
    QHash<int, QList<Cut>> cuts;
    for (const Match &match : std::as_const(m_matches)) {
        const qsizetype end = match.start + match.length;
        bool first = true;
        for (const int s : paragraphs.at(match.paragraph).textSlots) {
            const TextSlot &slot = allSlots.at(s);
            const qsizetype slotEnd = slot.offset + slot.text.size();
            if (slotEnd <= match.start)
                continue;
            if (slot.offset >= end)
                break;
            cuts[s].append({ std::max(match.start, slot.offset) - slot.offset,
                std::min(end, slotEnd) - slot.offset, first ? match.find : -1 });
            first = false;
        }
    }
    QList<int> touched = cuts.keys();
    std::sort(touched.begin(), touched.end());
    for (const int s : std::as_const(touched))
        m_edits.append({ s, cuts.value(s) });
}

QByteArray Replacer::mainPart(const QStringList &values) const
{
    const MainPart &part = m_document.mainPart();
    const QByteArray &xml = part.xml();
    if (m_edits.isEmpty())
        return xml;

    const QByteArray textName = part.qualified("t");
    const Markup markup { '<' + textName + " xml:space=\"preserve\">", "</" + textName + '>',
        '<' + part.qualified("br") + "/>", '<' + part.qualified("tab") + "/>" };
    QList<QByteArray> rendered(m_findTexts.size());
    QList<bool> done(m_findTexts.size(), false);
    const auto valueOf = [&](int find) -> const QByteArray & {
        if (!done[find]) {
            rendered[find] = renderValue(values.value(find), markup);
            done[find] = true;
        }
        return rendered.at(find);
    };

    QByteArray out;
    out.reserve(xml.size() + xml.size() / 8);
    qsizetype position = 0;
    const QList<TextSlot> &allSlots = part.textSlots();
    for (const SlotEdit &edit : m_edits) {
        const TextSlot &slot = allSlots.at(edit.slot);
        out.append(QByteArrayView(xml).sliced(position, slot.begin - position));
        out += markup.openText;
        qsizetype kept = 0;
        for (const Cut &cut : edit.cuts) {
            appendKept(out, QStringView(slot.text).sliced(kept, cut.from - kept));
            if (cut.value >= 0)
                out += valueOf(cut.value);
            kept = cut.to;
        }
        appendKept(out, QStringView(slot.text).sliced(kept));
        out += markup.closeText;
        position = slot.end;
    }
    out.append(QByteArrayView(xml).sliced(position));
    return out;
}

QByteArray Replacer::toData(const QStringList &values, const QString &password) const
{
    return m_document.packageWith(mainPart(values), password);
}

int Replacer::save(const QString &path, const QStringList &values, const QString &password) const
{
    ooxml::writeFileSafely(path, toData(values, password));
    return totalOccurrences();
}

} // namespace document
