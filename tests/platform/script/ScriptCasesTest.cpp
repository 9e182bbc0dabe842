// Runs every annotated .vbs file under cases/. A file states what it must print:
//   ' expect: text            one line of MsgBox / WScript.Echo output, in order
//   ' expect error: message   the run ends with this error ("line N: description (number)")
// WScript.Quit N shows as the output line "<quit N>".
// Each file runs at module level with an empty in-memory SQLite database as the program's
// current database, so ADODB cases create their own tables.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>

#include <gtest/gtest.h>

#include "platform/script/ConsoleHost.h"
#include "platform/script/DatabaseProvider.h"
#include "platform/script/Engine.h"

using namespace Qt::StringLiterals;

namespace {

struct Expectation
{
    QStringList output;
    QString error;
};

Expectation expectationsOf(const QString &code)
{
    Expectation e;
    static const QRegularExpression re(
        uR"('\s*expect( error)?:\s?(.*)$)"_s, QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = re.globalMatch(code);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString text = m.captured(2);
        if (text.endsWith(u'\r'))
            text.chop(1);
        if (m.captured(1).isEmpty())
            e.output << text;
        else
            e.error = text.trimmed();
    }
    return e;
}

std::vector<std::string> caseFiles()
{
    std::vector<std::string> files;
    const QDir dir(QStringLiteral(TB_SCRIPT_CASES_DIR));
    for (const QString &name : dir.entryList({ u"*.vbs"_s }, QDir::Files, QDir::Name))
        files.push_back(name.toStdString());
    return files;
}

class ScriptCase : public ::testing::TestWithParam<std::string>
{ };

TEST_P(ScriptCase, PrintsWhatItExpects)
{
    const QString path
        = QStringLiteral(TB_SCRIPT_CASES_DIR) + u'/' + QString::fromStdString(GetParam());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString code = QString::fromUtf8(file.readAll());
    const Expectation expected = expectationsOf(code);
    ASSERT_TRUE(!expected.output.isEmpty() || !expected.error.isEmpty())
        << "a case must state its expected output or error";

    const QString connection = u"script_case_"_s + QString::fromStdString(GetParam());
    QStringList output;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(u":memory:"_s);
        ASSERT_TRUE(db.open());
        script::Engine engine;
        engine.setDatabaseProvider(std::make_shared<script::DatabaseProvider>(connection));
        script::setUpConsoleHost(engine, [&output](const QString &line) { output << line; });
        try {
            engine.addCode(code);
        } catch (const script::Error &e) {
            error = e.message();
        } catch (const script::QuitRequest &quit) {
            output << u"<quit %1>"_s.arg(quit.exitCode);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);

    EXPECT_EQ(error.toStdString(), expected.error.toStdString());
    const qsizetype n = std::max(output.size(), expected.output.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString got = i < output.size() ? output.at(i) : u"<missing>"_s;
        const QString want = i < expected.output.size() ? expected.output.at(i) : u"<none>"_s;
        EXPECT_EQ(got.toStdString(), want.toStdString()) << "output line " << (i + 1);
    }
}

std::string caseName(const ::testing::TestParamInfo<std::string> &testInfo)
{
    std::string name = testInfo.param.substr(0, testInfo.param.size() - 4);
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCase, ::testing::ValuesIn(caseFiles()), caseName);

} // namespace
