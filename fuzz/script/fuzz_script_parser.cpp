// Lexes and parses untrusted VBScript text, as a module and as a single expression.

#include <cstddef>
#include <cstdint>

#include <QString>

#include "platform/script/Error.h"
#include "platform/script/Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        script::Parser parser(text);
        parser.parseModule();
    } catch (const script::Error &) { }
    try {
        script::Parser parser(text);
        parser.parseStandaloneExpression();
    } catch (const script::Error &) { }
    return 0;
}
