#include "app/windows/HelpDialog.h"

#include "ui/HeaderBand.h"
#include "ui/Metrics.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace app {

using namespace Qt::StringLiterals;

namespace {

struct Topic
{
    QString caption;
    QStringList texts;
};

QList<Topic> helpTopics()
{
    return {
        { u"软件运行环境"_s,
            { u"本软件运行在 Linux 桌面上，需要一个能打开 xlsx 文件的电子表格软件（例如 "
              u"LibreOffice 或 WPS 表格），"
              u"生成的报表用它打开。数据保存在数据库里：试用时使用内置的 SQLite 数据库，无需安装；"
              u"多台电脑同时使用时请使用局域网或互联网上的 PostgreSQL 或 SQL Server 数据库。"_s } },
        { u"软件试用"_s,
            { u"试用时在登录窗口的服务器列表里选“体验服务器1”或“体验服务器2”，用体验账号 "
              u"test、密码 3917 登录，"
              u"即可查看示例报表、上传和审核示例数据。"_s,
                u"体验数据库只用于熟悉软件，请不要录入实际数据；正式使用前请在后台设置自己的数据库。"_s } },
        { u"软件后台操作"_s,
            { u"后台管理的入口是登录窗口顶部的软件名称：在用户名和密码框里输入后台管理账号和密码，"
              u"然后双击软件名称即可进入后台。"_s,
                u"正式使用时请在“登录窗口和其它设置”里修改后台管理账号和密码（体验账号是 test），"
                u"这样其他人就无法进入后台。"_s,
                u"账号或密码不对时双击软件名称不会有任何反应，这是有意的，入口对普通用户是隐藏的。"_s } },
        { u"数据库设置"_s,
            { u"正式使用前，先在数据库服务器上新建一个数据库（PostgreSQL 或 SQL Server），"
              u"并建立一个有建表权限的登录账号；只在一台电脑上用时也可以选 SQLite，数据库名就是数据文件名。"_s,
                u"然后在后台点“数据库参数设置”，填写服务器地址（可带逗号和端口号）、数据库名、账号"
                u"和密码，"
                u"点“初始化数据表”建立系统所需的全部数据表。"_s } },
        { u"软件前台功能"_s,
            { u"用户登录后进入主界面：左边是报表和数据表目录，可切换“查看报表”“查看报表数据”“管理数"
              u"据”三种方式；"
              u"可以生成报表、上传 Excel 数据、审核和结账、下载和备份数据，管理员还可以设置用户权限和各种目录。"_s } },
        { u"excel表的设计"_s,
            { u"上传用的工作表第一行是列标题，从第二行起是数据，一行一条记录；报表模板放在程序文件"
              u"夹的“报表模板”里，"
              u"模板的接收数据工作表第一行写字段名，数据从 A2 开始填入，其它工作表可以用公式和图表引用这些数据。"_s } },
        { u"excel版本设置"_s,
            { u"“报表模板/excel版本设置.xls”第一张表的 B2 "
              u"单元格决定设置文件：填“office和wps”时设置保存在 sys.xls"
              u"（打开密码较短），填其它内容（如“仅office”）时保存在 sys2.xlsx（打开密码较长）。"_s } },
    };
}

} // namespace

HelpDialog::HelpDialog(QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"HelpDialog"_s);
    setWindowTitle(u"使用帮助"_s);
    setFont(ui::songFont(10));
    setFixedSize(ui::twips(5625, this), ui::twips(3495, this));

    ui::addHeaderBand(this, u"pic_0"_s, u"Label1_0"_s, u"使用帮助"_s, 600);

    auto *textFrame = new QFrame(this);
    textFrame->setObjectName(u"Frame1"_s);
    textFrame->setFrameShape(QFrame::StyledPanel);
    textFrame->setGeometry(ui::twipsRect(1650, 700, 3850, 2700, this));
    auto *textLayout = new QVBoxLayout(textFrame);

    const QList<Topic> topics = helpTopics();
    int textIndex = 0;
    for (qsizetype i = 0; i < topics.size(); ++i) {
        auto *topic = new QLabel(topics[i].caption, this);
        topic->setObjectName(u"Topic%1"_s.arg(i + 1));
        topic->setCursor(Qt::PointingHandCursor);
        topic->setGeometry(ui::twipsRect(100, 750 + int(i) * 370, 1500, 330, this));
        topic->installEventFilter(this);
        m_topics.append(topic);

        QList<QLabel *> texts;
        for (const QString &text : topics[i].texts) {
            auto *label = new QLabel(text, textFrame);
            label->setObjectName(u"Text%1"_s.arg(++textIndex));
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            textLayout->addWidget(label);
            texts.append(label);
        }
        m_texts.append(texts);
    }
    textLayout->addStretch(1);

    // The designed size, taller where the system's font needs more lines for
    // a topic's texts, so no text is cut.
    const QMargins margins = textLayout->contentsMargins();
    const int textWidth
        = textFrame->width() - margins.left() - margins.right() - 2 * textFrame->frameWidth();
    int needed = 0;
    for (const QList<QLabel *> &texts : std::as_const(m_texts)) {
        int height = margins.top() + margins.bottom() + 2 * textFrame->frameWidth();
        for (QLabel *label : texts)
            height += label->heightForWidth(textWidth) + textLayout->spacing();
        needed = qMax(needed, height);
    }
    const int topicsBottom = m_topics.last()->geometry().bottom();
    const int frameHeight
        = std::max({ textFrame->height(), needed, topicsBottom - textFrame->y() });
    textFrame->resize(textFrame->width(), frameHeight);
    setFixedSize(width(), qMax(height(), textFrame->y() + frameHeight + ui::twips(95, this)));
    showTopic(0);
}

void HelpDialog::showTopic(int index)
{
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        for (QLabel *label : m_texts[i])
            label->setVisible(i == index);
        QFont font = m_topics[i]->font();
        font.setBold(i == index);
        m_topics[i]->setFont(font);
    }
}

bool HelpDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto index = m_topics.indexOf(static_cast<QLabel *>(watched));
        if (index >= 0) {
            showTopic(int(index));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace app
