#pragma once

// The user-facing texts of this library's errors.

#include <QString>

namespace officecrypto::detail {

inline QString wrongPasswordText()
{
    return QStringLiteral("密码不正确，无法打开加密的文件。");
}

inline QString passwordNeededText()
{
    return QStringLiteral("此文件设有打开密码，请输入密码。");
}

inline QString integrityText()
{
    return QStringLiteral("加密的文件已被改动或已损坏（数据完整性校验未通过）。");
}

inline QString unsupportedText()
{
    return QStringLiteral("不支持此文件的加密方式。");
}

inline QString notEncryptedText()
{
    return QStringLiteral("文件不是加密的 Office 文件。");
}

inline QString damagedInfoText()
{
    return QStringLiteral("文件已损坏：加密信息无法读取。");
}

} // namespace officecrypto::detail
