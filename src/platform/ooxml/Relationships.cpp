#include "ooxml/Relationships.h"

#include "ooxml/Xml.h"

#include <QStringList>

namespace ooxml {

using namespace Qt::StringLiterals;

QString partDirectory(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString relsPartOf(const QString &part)
{
    return partDirectory(part) + u"_rels/"_s + part.mid(part.lastIndexOf(u'/') + 1) + u".rels"_s;
}

QString resolveTarget(const QString &base, QString target)
{
    target = QString::fromUtf8(QByteArray::fromPercentEncoding(target.toUtf8()));
    QStringList parts;
    if (!target.startsWith(u'/'))
        parts = partDirectory(base).split(u'/', Qt::SkipEmptyParts);
    for (const QString &piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"."_s)
            continue;
        if (piece == u".."_s) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(piece);
    }
    return parts.join(u'/');
}

QString relativeTarget(const QString &fromPart, const QString &toPart)
{
    const QString dir = partDirectory(fromPart);
    if (!dir.isEmpty() && toPart.startsWith(dir))
        return toPart.mid(dir.size());
    return u'/' + toPart;
}

QList<Relationship> parseRelationships(
    const QByteArray &xml, const QString &sourcePart, const QString &relsPart)
{
    QList<Relationship> result;
    XmlScanner scanner(xml, relsPart);
    for (;;) {
        const XmlToken t = scanner.next();
        if (t.kind == XmlToken::EndOfInput)
            break;
        if (!t.isStart() || t.localName() != "Relationship")
            continue;
        Relationship r;
        r.id = unescape(attribute(t.attributes, "Id").value_or(QByteArrayView()));
        r.type = unescape(attribute(t.attributes, "Type").value_or(QByteArrayView()));
        const QString target
            = unescape(attribute(t.attributes, "Target").value_or(QByteArrayView()));
        r.external = attribute(t.attributes, "TargetMode").value_or(QByteArrayView()) == "External";
        r.target = r.external ? target : resolveTarget(sourcePart, target);
        result.append(r);
    }
    return result;
}

bool relationshipTypeIs(const QString &type, QStringView suffix)
{
    return type.endsWith(u'/' + suffix.toString());
}

} // namespace ooxml
