#include "platform/script/RegExpObject.h"

#include <vector>

#include "platform/script/Error.h"

namespace script {

using namespace Qt::StringLiterals;

namespace {

const Variant &argument(Args args, std::size_t i)
{
    if (args.size() <= i || args[i].isMissing())
        raise(err::WrongArgumentCount);
    return args[i];
}

// A read-only collection of a match's SubMatches or of Execute's Matches:
// Item(i) (the default member), Count and For Each.
class ItemCollection : public Object
{
public:
    ItemCollection(QString typeName, std::vector<Variant> items)
        : m_typeName(std::move(typeName))
        , m_items(std::move(items))
    { }
    QString typeName() const override { return m_typeName; }
    Variant get(const QString &name, Args args) override
    {
        if (name.isEmpty() || name == u"item"_s) {
            const int i = argument(args, 0).toLong();
            if (i < 0 || i >= static_cast<int>(m_items.size()))
                raise(err::InvalidCall);
            return m_items[static_cast<std::size_t>(i)];
        }
        if (name == u"count"_s)
            return Variant(static_cast<std::int32_t>(m_items.size()));
        raise(err::NoSuchMember);
    }
    std::vector<Variant> enumerate() override { return m_items; }

private:
    QString m_typeName;
    std::vector<Variant> m_items;
};

class Match : public Object
{
public:
    explicit Match(const QRegularExpressionMatch &m)
        : m_value(m.captured(0))
        , m_firstIndex(static_cast<std::int32_t>(m.capturedStart(0)))
    {
        std::vector<Variant> groups;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i) {
            if (m.capturedStart(i) < 0)
                groups.emplace_back();
            else
                groups.emplace_back(m.captured(i));
        }
        for (int i = m.lastCapturedIndex() + 1; i <= m.regularExpression().captureCount(); ++i)
            groups.emplace_back();
        m_subMatches = std::make_shared<ItemCollection>(u"ISubMatches"_s, std::move(groups));
    }
    QString typeName() const override { return u"IMatch2"_s; }
    Variant get(const QString &name, Args args) override
    {
        if (name == u"submatches"_s && !args.empty())
            return m_subMatches->get(QString(), args); // m.SubMatches(0)
        if (name.isEmpty() || name == u"value"_s)
            return Variant(m_value);
        if (name == u"firstindex"_s)
            return Variant(m_firstIndex);
        if (name == u"length"_s)
            return Variant(static_cast<std::int32_t>(m_value.size()));
        if (name == u"submatches"_s)
            return Variant(std::static_pointer_cast<Object>(m_subMatches));
        raise(err::NoSuchMember);
    }

private:
    QString m_value;
    std::int32_t m_firstIndex;
    std::shared_ptr<ItemCollection> m_subMatches;
};

// Expands $1, $&, … of a replacement text for one match.
QString expand(const QString &replacement, const QRegularExpressionMatch &m, const QString &subject)
{
    QString out;
    const int groups = m.regularExpression().captureCount();
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        if (c != u'$' || i + 1 >= replacement.size()) {
            out += c;
            continue;
        }
        const QChar n = replacement.at(i + 1);
        if (n == u'$') {
            out += u'$';
            ++i;
        } else if (n == u'&') {
            out += m.captured(0);
            ++i;
        } else if (n == u'`') {
            out += subject.left(m.capturedStart(0));
            ++i;
        } else if (n == u'\'') {
            out += subject.mid(m.capturedEnd(0));
            ++i;
        } else if (n.isDigit()) {
            int group = n.digitValue();
            qsizetype used = 1;
            if (i + 2 < replacement.size() && replacement.at(i + 2).isDigit()) {
                const int two = group * 10 + replacement.at(i + 2).digitValue();
                if (two >= 1 && two <= groups) {
                    group = two;
                    used = 2;
                }
            }
            if (group >= 1 && group <= groups) {
                out += m.captured(group);
                i += used;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString RegExpObject::typeName() const
{
    return u"IRegExp2"_s;
}

QRegularExpression RegExpObject::compiled() const
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (m_ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (m_multiline)
        options |= QRegularExpression::MultilineOption;
    QRegularExpression re(m_pattern, options);
    if (!re.isValid())
        raise(err::RegExpSyntax);
    return re;
}

Variant RegExpObject::get(const QString &name, Args args)
{
    if (name == u"pattern"_s)
        return Variant(m_pattern);
    if (name == u"global"_s)
        return Variant(m_global);
    if (name == u"ignorecase"_s)
        return Variant(m_ignoreCase);
    if (name == u"multiline"_s)
        return Variant(m_multiline);
    if (name == u"test"_s) {
        const QString subject = argument(args, 0).toString();
        return Variant(compiled().match(subject).hasMatch());
    }
    if (name == u"execute"_s) {
        const QString subject = argument(args, 0).toString();
        const QRegularExpression re = compiled();
        std::vector<Variant> items;
        QRegularExpressionMatchIterator it = re.globalMatch(subject);
        while (it.hasNext()) {
            items.emplace_back(
                std::static_pointer_cast<Object>(std::make_shared<Match>(it.next())));
            if (!m_global)
                break;
        }
        return Variant(std::static_pointer_cast<Object>(
            std::make_shared<ItemCollection>(u"IMatchCollection2"_s, std::move(items))));
    }
    if (name == u"replace"_s) {
        const QString subject = argument(args, 0).toString();
        const QString replacement = argument(args, 1).isNull() ? QString() : args[1].toString();
        const QRegularExpression re = compiled();
        QString out;
        qsizetype last = 0;
        QRegularExpressionMatchIterator it = re.globalMatch(subject);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(subject).mid(last, m.capturedStart(0) - last);
            out += expand(replacement, m, subject);
            last = m.capturedEnd(0);
            if (!m_global)
                break;
        }
        out += QStringView(subject).mid(last);
        return Variant(out);
    }
    raise(err::NoSuchMember);
}

void RegExpObject::put(const QString &name, Args, const Variant &value, bool)
{
    if (name == u"pattern"_s)
        m_pattern = value.toString();
    else if (name == u"global"_s)
        m_global = value.toBool();
    else if (name == u"ignorecase"_s)
        m_ignoreCase = value.toBool();
    else if (name == u"multiline"_s)
        m_multiline = value.toBool();
    else
        raise(err::NoSuchMember);
}

} // namespace script
