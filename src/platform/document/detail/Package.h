#pragma once

// The zip package and XML helpers the document engine shares with the
// workbook engine. Package errors are caught at the engine's edge and turned
// into document::FormatError.

#include "workbook/Error.h"
#include "workbook/detail/Xml.h"
#include "workbook/detail/Zip.h"

namespace document::detail {

using PackageError = workbook::Error;
using workbook::detail::attribute;
using workbook::detail::unescape;
using workbook::detail::XmlScanner;
using workbook::detail::XmlToken;
using workbook::detail::ZipEntry;
using workbook::detail::ZipReader;
using workbook::detail::ZipWriter;

} // namespace document::detail
