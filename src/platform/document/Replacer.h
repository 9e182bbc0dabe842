#pragma once

// Find-and-replace in the main text of a Document, planned once and applied
// to any number of value lists.
//
// What is searched: the paragraphs of the main document part at any depth —
// table cells and nested tables, hyperlinks, content controls — and nothing
// else: not headers, footers, text boxes, notes or comments (see
// detail/MainPart.h). Within a paragraph a find text matches across runs of
// different formatting, as Word's own find does; it never matches across a
// paragraph end, a tab, a line break or a non-text element of a run.
//
// Replacement is one pass over the original text: the text is read from left
// to right, at each position the first find text (in list order) that
// matches there is replaced, and reading goes on after the match. Inserted
// values are never searched again, so a value that reads like a find text
// stays as it is.
//
// A match that lies over several runs: the value goes where the match starts,
// into the first run, and takes that run's formatting; the matched characters
// leave the later runs, whose other text stays with its own formatting. Every
// other run and element stays as it was, byte for byte.
//
// Values are inserted literally: XML-escaped, characters XML cannot hold
// (control characters other than tab and line ends, U+FFFE, U+FFFF, lone
// surrogates) dropped, line ends ("\r\n", "\r", "\n") as line breaks and tabs
// as tabs of the run.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace document {

class Document;

class Replacer
{
public:
    // Plans the replacement of `findTexts` in `document`, which must outlive
    // the Replacer. Empty find texts, and find texts holding a tab, a line
    // end or U+FFFF, match nothing.
    Replacer(const Document &document, QStringList findTexts);

    const QStringList &findTexts() const { return m_findTexts; }
    // How often find text `index` occurs (what a replacement replaces).
    int occurrences(int index) const;
    int totalOccurrences() const { return int(m_matches.size()); }

    // The main part with find text i replaced by values[i] (a missing value
    // counts as empty).
    QByteArray mainPart(const QStringList &values) const;
    // The whole package (see Document::packageWith).
    QByteArray toData(const QStringList &values, const QString &password = {}) const;
    // Writes the package to `path` (see ooxml::writeFileSafely); returns the number
    // of replacements made. Throws FileError naming the file when it cannot be
    // written.
    int save(const QString &path, const QStringList &values, const QString &password = {}) const;

private:
    struct Match
    {
        int paragraph;
        qsizetype start;
        qsizetype length;
        int find;
    };
    // One piece of a text slot that a match covers.
    struct Cut
    {
        qsizetype from;
        qsizetype to;
        int value; // the find index whose value goes here; -1: removed
    };
    struct SlotEdit
    {
        int slot;
        QList<Cut> cuts;
    };

    void plan();

    const Document &m_document;
    QStringList m_findTexts;
    QList<Match> m_matches;
    QList<SlotEdit> m_edits; // in the order of the slots
};

} // namespace document
