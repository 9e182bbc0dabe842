#pragma once

// Small Word packages for the engine's tests, built in memory.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace documenttest {

inline constexpr const char *kDocumentType
    = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr const char *kTemplateType
    = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";

// A main document part whose body is `body`.
QByteArray mainPartXml(const QByteArray &body);
// A package with that main part, a header part holding `header` as its text,
// a styles part, and the main part's content type `mainType`.
QByteArray package(const QByteArray &body, const char *mainType = kDocumentType,
    const QByteArray &header = "页眉第1处待替换");
inline constexpr const char *kOfficeDocumentRelationship
    = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
// The same with the main part's whole XML and the type of the package's
// relationship to it given.
QByteArray packageOf(const QByteArray &mainXml, const char *mainType = kDocumentType,
    const QByteArray &header = "页眉第1处待替换",
    const char *relationshipType = kOfficeDocumentRelationship);
// The content of part `name` of `package`.
QByteArray part(const QByteArray &package, const QString &name);
// The raw (compressed) bytes of part `name`, to compare copies.
QByteArray rawPart(const QByteArray &package, const QString &name);

// "第1处待替换" … "第n处待替换".
QStringList placeholders(int n);

// docx-tool.py in the source tree, run with /usr/bin/python3.
QString docxTool();
// Runs docx-tool.py with `arguments`; returns its standard output, or sets
// `error` when it could not run or failed.
QByteArray runDocxTool(const QStringList &arguments, QString *error, int timeoutMs = 120000);

} // namespace documenttest
