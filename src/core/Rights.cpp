#include "core/Rights.h"

#include "core/Store.h"

#include <QSqlRecord>
#include <QVariant>

namespace core {

using namespace Qt::StringLiterals;

bool isGranted(QStringView right)
{
    return right == u"是";
}

QString rightText(const SignedInUser &user, Right right)
{
    switch (right) {
    case Right::None:
        return u"是"_s;
    case Right::ChangePassword:
        return user.rightChangePassword;
    case Right::UserManagement:
        return user.rightUserManagement;
    case Right::ComputerList:
        return user.rightComputerList;
    case Right::DatabaseSettings:
        return user.rightDatabaseSettings;
    case Right::DirectorySettings:
        return user.rightDirectorySettings;
    case Right::SoftwareInfo:
        return user.rightSoftwareInfo;
    }
    return {};
}

bool holds(const SignedInUser &user, Right right)
{
    return isGranted(rightText(user, right));
}

QString rightFromColumn(const QVariant &value)
{
    if (value.isNull())
        return u"无"_s;
    return value.toString().trimmed();
}

Range Range::fromColumn(const QVariant &value)
{
    if (value.isNull())
        return Range(u"无"_s);
    return Range(u'/' + value.toString().trimmed() + u'/');
}

bool Range::covers(qint64 n) const
{
    return covers(QString::number(n));
}

bool Range::covers(QStringView n) const
{
    if (coversAll())
        return true;
    return m_text.contains(u'/' + n.toString() + u'/');
}

namespace {

QString trimmedOr(const QVariant &value, const QString &fallback)
{
    return value.isNull() ? fallback : value.toString().trimmed();
}

} // namespace

SignedInUser signedInUserFromRow(
    const QSqlRecord &row, const QString &typedName, const QString &typedPassword)
{
    auto column = [&row](const QString &name) { return row.value(name); };

    SignedInUser user;
    user.userName = typedName.trimmed();
    user.userPassword = typedPassword.trimmed();
    user.userRowNumber = qint16(column(u"序号"_s).toInt());
    user.department = trimmedOr(column(u"部门"_s), QString());
    user.personName = trimmedOr(column(u"姓名"_s), QString());

    const QVariant zoom = column(u"excel显示比例"_s);
    bool zoomOk = false;
    const int zoomValue = zoom.toString().trimmed().toInt(&zoomOk);
    user.excelZoom = (zoom.isNull() || !zoomOk) ? qint16(100) : qint16(zoomValue);

    user.rightChangePassword = rightFromColumn(column(u"修改密码"_s));
    user.rightUserManagement = rightFromColumn(column(u"用户管理"_s));
    user.rightComputerList = rightFromColumn(column(u"机器码管理"_s));
    user.rightDatabaseSettings = rightFromColumn(column(u"数据库设置"_s));
    user.rightDirectorySettings = rightFromColumn(column(u"目录设置"_s));
    user.rightSoftwareInfo = rightFromColumn(column(u"软件信息设置"_s));

    const QVariant wps = column(u"wps下载数据最大行数"_s);
    user.wpsDownloadMaxRows = wps.isNull() ? u"50"_s : wps.toString();

    user.viewReportRange = Range::fromColumn(column(u"查看报表范围"_s));
    user.viewReportDataRange = Range::fromColumn(column(u"查看报表数据范围"_s));
    user.uploadRange = Range::fromColumn(column(u"上传数据范围"_s));
    user.modifyDataRange = Range::fromColumn(column(u"修改数据范围"_s));
    user.auditRange = Range::fromColumn(column(u"审核数据范围"_s));
    user.closingRange = Range::fromColumn(column(u"结账数据范围"_s));

    // An empty backup range also means no backup at all.
    const QVariant backup = column(u"备份数据范围"_s);
    if (backup.isNull() || backup.toString().trimmed().isEmpty())
        user.backupRange = Range(u"无"_s);
    else
        user.backupRange = Range::fromColumn(backup);
    return user;
}

} // namespace core
