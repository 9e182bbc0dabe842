// Decrypts an untrusted encrypted package with a fixed password. Seeds in
// corpus/decrypt use a spin count of 1 so that each run stays fast.

#include "platform/officecrypto/OfficeCrypto.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        officecrypto::isEncryptedPackage(bytes);
        officecrypto::decryptPackage(bytes, QStringLiteral("pw"));
    } catch (const officecrypto::Error &) { }
    return 0;
}
