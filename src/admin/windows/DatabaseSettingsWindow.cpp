#include "admin/windows/DatabaseSettingsWindow.h"

#include "ui/TextButton.h"
#include "ui/WidgetHelpers.h"

#include "admin/DatabaseSetup.h"
#include "core/OverrideSheets.h"
#include "ui/Metrics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace admin {

using namespace Qt::StringLiterals;

namespace {

QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

DatabaseSettingsWindow::DatabaseSettingsWindow(
    DatabaseSetup &setup, OverridesFactory overrides, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
    , m_setup(setup)
    , m_overrides(std::move(overrides))
{
    setObjectName(u"DatabaseSettingsWindow"_s);
    setWindowTitle(u"数据库设置"_s);
    setFont(ui::songFont(10));
    setMinimumWidth(ui::twips(9000, this));

    auto *outer = new QVBoxLayout(this);
    auto *heading = new QLabel(u"mssql数据库参数设置"_s, this);
    heading->setObjectName(u"Label1_0"_s);
    heading->setFont(ui::boldSongFont(13));
    heading->setAlignment(Qt::AlignCenter);
    outer->addWidget(heading);

    m_check1 = new QCheckBox(u"勾选使用体验数据库用于软件体验"_s, this);
    m_check1->setObjectName(u"Check1"_s);
    outer->addWidget(m_check1);
    outer->addWidget(new QLabel(u"不勾选体验数据库，使用自己的数据库，参数设置如下："_s, this));

    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    m_backend = new QComboBox(this);
    m_backend->setObjectName(u"ComboBackend"_s);
    m_backend->addItem(u"SQLite（本机文件，适合试用和单机）"_s, u"sqlite"_s);
    m_backend->addItem(u"PostgreSQL"_s, u"postgresql"_s);
    m_backend->addItem(u"SQL Server"_s, u"mssql"_s);
    grid->addWidget(new QLabel(u"数据库类型："_s, this), 0, 0);
    grid->addWidget(m_backend, 0, 1, 1, 2);

    struct Row
    {
        QLineEdit **edit;
        const char16_t *name, *caption, *hint;
    };
    const Row rows[] = {
        { &m_text1, u"Text1", u"数据库IP：", u"（9-35位非汉字字符）" },
        { &m_text2, u"Text2", u"数据库名：", u"（6-16位非汉字字符）" },
        { &m_text3, u"Text3", u"连接账号：", u"（2-15位非汉字字符）" },
        { &m_text4, u"Text4", u"连接密码：", u"（6-16位非汉字字符）" },
    };
    int r = 1;
    for (const Row &row : rows) {
        *row.edit = new QLineEdit(this);
        (*row.edit)->setObjectName(QString::fromUtf16(row.name));
        grid->addWidget(new QLabel(QString::fromUtf16(row.caption), this), r, 0);
        grid->addWidget(*row.edit, r, 1);
        grid->addWidget(new QLabel(QString::fromUtf16(row.hint), this), r++, 2);
    }
    ui::makePasswordField(m_text4);

    auto *buttons = new QHBoxLayout;
    auto *save = new ui::TextButton(u"修改参数设置"_s, this);
    save->setObjectName(u"Command1"_s);
    auto *init = new ui::TextButton(u"初始化数据表"_s, this);
    init->setObjectName(u"Command2"_s);
    buttons->addWidget(save);
    buttons->addWidget(init);
    outer->addLayout(buttons);

    outer->addWidget(note(
        u"说明：1、在局域网可用初始参数点初始化数据库快速体验（体验时不要用实际数据，一是防止数据泄露，二是启用新数据库时会删除master数据库里的体验数据表）。"_s,
        this));
    outer->addWidget(note(
        u"       2、正式使用时不要使用体验数据库master，要在mssql中新增数据库名,并修改密码（包含大小写字母和数字）填写到本页面，然后点初始化数据表。"_s,
        this));
    outer->addWidget(note(
        u"      3、连接本机数据库IP示例：127.0.0.1,8829，连接局域网数据库IP示例：192.168.0.16,8829(具体IP可在迷你sql点开启在日志最后一行查看）。"_s,
        this));

    connect(save, &QPushButton::clicked, this, [this] { m_setup.saveParameters(fields()); });
    connect(init, &QPushButton::clicked, this, [this] {
        const std::unique_ptr<core::OverrideSheets> sheets = m_overrides();
        m_setup.initialise(fields(), *sheets);
    });
    connect(m_backend, &QComboBox::currentIndexChanged, this,
        &DatabaseSettingsWindow::updateForBackend);
    setFields(m_setup.storedFields());
}

void DatabaseSettingsWindow::updateForBackend()
{
    // An embedded database is a file named after the database: no server,
    // account or password.
    const bool embedded = m_backend->currentData().toString() == u"sqlite";
    for (QLineEdit *edit : { m_text1, m_text3, m_text4 })
        edit->setEnabled(!embedded);
}

DatabaseFields DatabaseSettingsWindow::fields() const
{
    DatabaseFields f;
    f.backend = m_backend->currentData().toString();
    f.server = m_text1->text();
    f.dbName = m_text2->text();
    f.user = m_text3->text();
    f.password = m_text4->text();
    f.demo = m_check1->isChecked();
    return f;
}

void DatabaseSettingsWindow::setFields(const DatabaseFields &f)
{
    const int index = m_backend->findData(f.backend.isEmpty() ? u"sqlite"_s : f.backend);
    m_backend->setCurrentIndex(index < 0 ? 0 : index);
    m_text1->setText(f.server);
    m_text2->setText(f.dbName);
    m_text3->setText(f.user);
    m_text4->setText(f.password);
    m_check1->setChecked(f.demo);
    updateForBackend();
}

} // namespace admin
