#include "platform/sql/OdbcConnectionString.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Reads a connection string the way the ODBC driver manager does: pairs
// separated by ";", a value in braces runs to the matching "}" with "}}"
// standing for one "}".
QMap<QString, QString> parseOdbc(const QString &text)
{
    QMap<QString, QString> pairs;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype eq = text.indexOf(u'=', i);
        if (eq < 0)
            break;
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        QString value;
        i = eq + 1;
        if (i < text.size() && text.at(i) == u'{') {
            ++i;
            while (i < text.size()) {
                if (text.at(i) == u'}') {
                    if (i + 1 < text.size() && text.at(i + 1) == u'}') {
                        value += u'}';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            if (i < text.size() && text.at(i) == u';')
                ++i;
        } else {
            const qsizetype end = text.indexOf(u';', i);
            value = text.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? text.size() : end + 1;
        }
        EXPECT_FALSE(pairs.contains(key)) << "key given twice: " << key.toStdString();
        pairs.insert(key, value);
    }
    return pairs;
}

TEST(OdbcConnectionString, PlainValuesGiveTheHistoricalText)
{
    EXPECT_EQ(
        sql::buildOdbcConnectionString(u"sa"_s, u"Pw123456"_s, u"192.168.0.16,8829"_s, u"report"_s),
        u"uid=sa;pwd=Pw123456;driver={SQL Server};server=192.168.0.16,8829;database=report"_s);
}

// A parameter holding ";", "{", "}" or "=" reaches the driver unchanged and
// adds no key of its own.
TEST(OdbcConnectionString, NoParameterCanAddKeys)
{
    const struct
    {
        const char *name;
        QString user, password, server, database;
    } cases[] = {
        { "semicolon in password", u"sa"_s, u"a;driver={x}"_s, u"h"_s, u"d"_s },
        { "brace in user", u"u}s{er"_s, u"p"_s, u"h"_s, u"d"_s },
        { "key smuggled in database", u"sa"_s, u"p"_s, u"h"_s, u"d;server=evil;"_s },
        { "closing brace then key", u"sa"_s, u"x};server={evil"_s, u"h"_s, u"d"_s },
        { "quote and blanks", u"sa"_s, u" it's "_s, u"h"_s, u"d"_s },
    };
    for (const auto &c : cases) {
        const QMap<QString, QString> pairs
            = parseOdbc(sql::buildOdbcConnectionString(c.user, c.password, c.server, c.database));
        EXPECT_EQ(pairs.keys(),
            (QStringList { u"database"_s, u"driver"_s, u"pwd"_s, u"server"_s, u"uid"_s }))
            << c.name;
        EXPECT_EQ(pairs.value(u"uid"_s), c.user) << c.name;
        EXPECT_EQ(pairs.value(u"pwd"_s), c.password) << c.name;
        EXPECT_EQ(pairs.value(u"server"_s), c.server) << c.name;
        EXPECT_EQ(pairs.value(u"database"_s), c.database) << c.name;
        EXPECT_EQ(pairs.value(u"driver"_s), u"SQL Server"_s) << c.name;
    }
}

} // namespace
