#pragma once

#include <QByteArray>
#include <QString>

namespace document::detail {

// Whether `content` is a legacy Word document: a compound file with a
// WordDocument stream.
bool isLegacyWordDocument(const QByteArray &content);

// Converts a legacy Word document to a docx package with LibreOffice
// (`soffice --headless --convert-to docx`, with a profile of its own). Throws
// Unsupported when LibreOffice is not installed and Error when the
// conversion fails; both name `shownName` and say what to do.
QByteArray convertLegacyDocument(const QByteArray &content, const QString &shownName);

} // namespace document::detail
