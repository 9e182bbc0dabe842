#pragma once

#include "core/Flags.h"
#include "core/Rights.h"
#include "core/TextScrambler.h"
#include "platform/sql/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace core {

// Values read from the switch sheet and the settings workbook.
struct Settings
{
    // Switch sheet
    QString excelVersionSwitch;
    QString loginTitle;
    QString noPermissionText;
    QString systemName;
    QStringList systemNames;

    // Settings workbook
    QString dynamicTitle; // "是" / "不是"
    QString prefillCredentials; // "显示" / "不显示"
    QString presetUserName;
    QString presetPassword;
    QString demoDatabaseMode; // "是" / "不是"
    QString storedServer;
    QString storedDbName;
    QString storedDbUser;
    QString storedDbPassword;
    QString backOfficeAccount;
    QString backOfficePassword;
    QString schemaVersionToken;
    QString backendKind; // "sqlite", "postgresql" or "mssql" (cell B38)
};

// The four texts the connection string is built from.
struct ConnectionParameters
{
    QString dbServer;
    QString dbName;
    QString dbUser;
    QString dbPassword;
    // Which server kind the parameters address: "sqlite", "postgresql" or
    // "mssql"; empty means the kind in the settings (cell B38), and sqlite
    // when that is empty too. The demo presets set "sqlite".
    QString backendKind;
};

// The signed-in user's values, filled by sign-in from the typed texts and the
// user's mm row. Empty before sign-in, which denies every right and range.
struct SignedInUser
{
    QString userName;
    QString userPassword;
    // mm.密码 as stored when the user signed in (a hash); the main window's
    // re-check compares it with the row's current text.
    QString storedPassword;
    qint16 userRowNumber = 0;
    QString department;
    QString personName;
    qint16 excelZoom = 100;
    QString rightChangePassword;
    QString rightUserManagement;
    QString rightComputerList;
    QString rightDatabaseSettings;
    QString rightDirectorySettings;
    QString rightSoftwareInfo;
    QString wpsDownloadMaxRows;
    Range viewReportRange;
    Range viewReportDataRange;
    Range uploadRange;
    Range modifyDataRange;
    Range auditRange;
    Range closingRange;
    Range backupRange;
};

// Start-up values of the sign-in window.
struct StartupValues
{
    QString exitWithoutAsking; // "直接退出" or empty; never cleared once set
    QString programVersion; // "V1.0.55"
    QString machineCode; // workstation identifier or "无机器码"
};

// The data table the grid shows and the data actions work on.
struct CurrentTableContext
{
    QString currentTable;
    QString currentTableNumber;
    QString currentFieldList;
    QString currentShownFieldList;
    QString currentClosingStatus;
    QString currentAuditRequired;
    int currentRowLimit = 100;
    QString commonFields;
};

// One table named in a report's 数据源.
struct ReportSource
{
    QString tableFileName; // 数据表文件名
    QString receivingSheet; // element of 接收数据工作表序号
    QString auditRequired; // 报表数据是否要审核, "不要" when NULL
    QString queryFields; // 查询字段
    QString dateColumns; // 设置日期格式的列
};

// The clicked report's twomenu row with its defaults and derived values.
struct ReportContext
{
    QString reportNumber;
    QString reportName;
    QString templateName; // 报表模板名称
    QString templatePath;
    QString openPassword; // 打开excel密码
    QString wordFolder;
    QString dataSource; // 数据源
    QString commonFields; // 多表数据源相同的字段
    QString showOpening; // 是否显示excel打开过程
    QString receivingSheets; // 接收数据工作表序号
    int rowLimit = 100; // 接收数据最大行数
    QString openSheet; // 打开工作表序号
    QString scriptPanel; // 启用代码生成报表界面
    QString queryPanelFields; // 代码生成报表查询字段
    QString queryPanelCaptions; // 代码生成报表查询字段显示名称
    int scriptOpenSheet = 1; // 代码生成打开工作表序号
    QString reportCode;
    QString statements[4];
    QString targets[4];
    QString statementDateColumns[4];
    QList<ReportSource> sourceList;
};

// The process-wide store: created once at start and passed by reference to
// every window and procedure. Tests create their own.
class Store
{
public:
    Store() = default;
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    Settings settings;
    ConnectionParameters connection;
    SignedInUser user;
    StartupValues startup;
    QString viewMode; // "lookreport2", "lookdata2", "managedata" or empty
    CurrentTableContext current;
    ReportContext report;

    // The shared connection of the whole process (null before the first
    // connect). Opened by ConnectToServer and ReconnectIfNeeded.
    std::unique_ptr<sql::Connection> sharedConnection;
    // Connection state: "yess" while the shared connection is believed open,
    // "noo" otherwise ("no" after the exit clean-up).
    QString connectedFlag = QStringLiteral("noo");
    // "," followed by every base table name and ",".
    QString tableList;

    // The workbook-parameterised scrambler pair; callers load its parameters
    // before every call.
    LayerScrambler layer;

    bool isConnected() const { return connectedFlag == connectedflag::connected; }
    bool hasTable(const QString &name) const;
};

} // namespace core
