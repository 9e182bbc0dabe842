#include "OutsideReader.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

using namespace Qt::StringLiterals;

namespace {

QString sourceDir()
{
    const QString fromEnvironment = qEnvironmentVariable("TIANBIAO_SOURCE_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(TIANBIAO_TEST_SOURCE_DIR) : fromEnvironment;
}

} // namespace

QString workbookFixture(const QString &name)
{
    return sourceDir() + u"/tests/platform/workbook/fixtures/"_s + name;
}

QString officeCryptoFixture(const QString &name)
{
    return sourceDir() + u"/tests/platform/officecrypto/fixtures/"_s + name;
}

QString officeCryptoPeer()
{
    return sourceDir() + u"/tests/platform/officecrypto/peer.py"_s;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

ReaderResult runReader(const QStringList &arguments)
{
    QProcess process;
    QStringList all = arguments;
    if (all.isEmpty() || !all.first().endsWith(u".py"_s))
        all.prepend(sourceDir() + u"/tests/platform/workbook/readers.py"_s);
    process.start(u"/usr/bin/python3"_s, all);
    ReaderResult result;
    if (!process.waitForStarted() || !process.waitForFinished(300000))
        return result;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        result.status = ReaderResult::Refused;
    else if (process.exitCode() == 0)
        result.status = ReaderResult::Ok;
    else if (process.exitCode() == 77)
        result.status = ReaderResult::Missing;
    else
        result.status = ReaderResult::Refused;
    return result;
}

QJsonObject readerJson(const QString &command, const QString &file)
{
    const ReaderResult r = runReader({ command, file });
    EXPECT_EQ(r.status, ReaderResult::Ok) << r.errors.toStdString();
    return QJsonDocument::fromJson(r.output).object();
}

} // namespace testsupport
