// Reads every stream of an untrusted compound file.

#include "platform/officecrypto/CompoundFileReader.h"
#include "platform/officecrypto/OfficeCrypto.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const officecrypto::CompoundFileReader reader(bytes);
        for (const QString &path : reader.streamPaths())
            reader.stream(path);
    } catch (const officecrypto::Error &) { }
    return 0;
}
