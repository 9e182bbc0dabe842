#include "core/MachineCode.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

TEST(MachineCode, StableKeyedAndNeverTheRawId)
{
    QTemporaryDir dir;
    const QByteArray id = "4c4c4544003457108052b4c04f4e4d32\n";
    const QString a = core::machineCodeFromFile(writeFile(dir, u"a"_s, id));
    const QString b = core::machineCodeFromFile(writeFile(dir, u"b"_s, id.trimmed()));
    const QString other
        = core::machineCodeFromFile(writeFile(dir, u"c"_s, "ffff0000ffff0000ffff0000ffff0000"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);
    EXPECT_EQ(a.size(), 20);
    EXPECT_FALSE(QString::fromLatin1(id).contains(a, Qt::CaseInsensitive));
    EXPECT_FALSE(a.contains(u"4c4c4544"_s, Qt::CaseInsensitive));
}

TEST(MachineCode, UnreadableOrEmptyIdGivesNoCode)
{
    QTemporaryDir dir;
    EXPECT_EQ(core::machineCodeFromFile(dir.filePath(u"missing"_s)), u"无机器码"_s);
    EXPECT_EQ(core::machineCodeFromFile(writeFile(dir, u"empty"_s, "\n")), u"无机器码"_s);
}

} // namespace
