#pragma once

// Runs readers.py (openpyxl, LibreOffice, zipfile) on files the engine wrote.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace testsupport {

struct ReaderResult
{
    enum Status { Ok, Refused, Missing } status = Missing;
    QByteArray output;
    QByteArray errors;
};

ReaderResult runReader(const QStringList &arguments);
// Parsed JSON output of `readers.py <command> <file>`; fails the test on refusal.
QJsonObject readerJson(const QString &command, const QString &file);

QString workbookFixture(const QString &name);
QString officeCryptoFixture(const QString &name);
QString officeCryptoPeer();
QByteArray readFile(const QString &path);

} // namespace testsupport
