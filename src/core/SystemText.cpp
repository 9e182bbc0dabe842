#include "core/SystemText.h"

#include "core/Prompter.h"
#include "core/StoredTextCodec.h"

namespace core {

namespace detail {
extern const char *const kStoredTexts[];
extern const char *const kTextKeyNames[];
} // namespace detail

QString text(TextKey key)
{
    const int index = static_cast<int>(key);
    if (index < 0 || index >= kTextKeyCount)
        return {};
    return RestoreText(QString::fromLatin1(detail::kStoredTexts[index]));
}

QString standardTitle()
{
    return text(TextKey::StandardTitle);
}

QString textKeyName(TextKey key)
{
    const int index = static_cast<int>(key);
    if (index < 0 || index >= kTextKeyCount)
        return {};
    return QString::fromLatin1(detail::kTextKeyNames[index]);
}

QString RestoreText(const QString &stored)
{
    const QByteArray latin = stored.toLatin1();
    const auto plain = detail::decodeStoredText(std::string_view(latin.constData(), latin.size()));
    if (!plain)
        return {};
    return QString::fromUtf8(plain->data(), qsizetype(plain->size()));
}

QString StoreText(const QString &plain)
{
    const QByteArray utf8 = plain.toUtf8();
    return QString::fromStdString(
        detail::encodeStoredText(std::string_view(utf8.constData(), utf8.size())));
}

void showQueryFailed(Prompter &prompter, const QString &detail)
{
    prompter.error(standardTitle(), text(TextKey::QueryFailed) + QStringLiteral("\n\n") + detail);
}

} // namespace core
