#pragma once

// Part names and relationships of an OPC package (ECMA-376 Part 2).
//
// Reads a relationships part (.rels) into a list of Relationship and turns
// relative targets into part names ("xl/worksheets/sheet1.xml", no leading
// slash) and back. Only pure functions over names and bytes: nothing is read
// from or written to a file here. A malformed .rels part throws
// ooxml::FormatError (from the XML scanner).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace ooxml {

struct Relationship
{
    QString id;
    QString type;
    QString target; // resolved part name, or the raw target when external
    bool external = false;
};

// "xl/worksheets/sheet1.xml" → "xl/worksheets/"; "" for a part at the root.
QString partDirectory(const QString &part);
// "xl/workbook.xml" → "xl/_rels/workbook.xml.rels"; "" → "_rels/.rels".
QString relsPartOf(const QString &part);
// A relationship target (percent-encoded, relative to `base` or absolute) as a part name.
QString resolveTarget(const QString &base, QString target);
// The target to write in the relationships of `fromPart` for `toPart`.
QString relativeTarget(const QString &fromPart, const QString &toPart);
// The relationships in `xml`, the part `relsPart` holding those of `sourcePart`.
QList<Relationship> parseRelationships(
    const QByteArray &xml, const QString &sourcePart, const QString &relsPart);
// Whether a relationship type URI ends in "/" + `suffix` ("worksheet", "styles").
bool relationshipTypeIs(const QString &type, QStringView suffix);

} // namespace ooxml
