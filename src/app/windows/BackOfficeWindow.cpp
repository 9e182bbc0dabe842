#include "app/windows/BackOfficeWindow.h"

#include "ui/HeaderBand.h"
#include "ui/Metrics.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace app {

using namespace Qt::StringLiterals;

BackOfficeWindow::BackOfficeWindow(const QString &programVersion, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"BackOfficeWindow"_s);
    setWindowTitle(u"后台管理（软件版本："_s + programVersion + u"）"_s);
    setFont(ui::songFont(10));
    setFixedSize(ui::twips(5625, this), ui::twips(3495, this));
    setModal(true);

    ui::addHeaderBand(this, u"pic_0"_s, u"Label1_0"_s, u"软件后台管理"_s, 830);

    struct Button
    {
        const char16_t *name;
        const char16_t *caption;
        void (BackOfficeWindow::*signal)();
        int left, top;
    };
    const Button buttons[] = {
        { u"Command5", u"数据库参数设置", &BackOfficeWindow::databaseSettingsRequested, 400, 1150 },
        { u"Command6", u"使用帮助", &BackOfficeWindow::helpRequested, 2900, 1150 },
        { u"Command2", u"登录窗口和其它设置", &BackOfficeWindow::loginSettingsRequested, 400,
            1850 },
        { u"Command9", u"登录查询", &BackOfficeWindow::loginLogRequested, 2900, 1850 },
        { u"Command8", u"数据备份", &BackOfficeWindow::backupRequested, 400, 2550 },
    };
    for (const Button &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf16(b.caption), this);
        button->setObjectName(QString::fromUtf16(b.name));
        button->setGeometry(ui::twipsRect(b.left, b.top, 2300, 500, this));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.signal);
    }
}

bool BackOfficeWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        Q_EMIT clearSignInFields();
    return QDialog::event(event);
}

void BackOfficeWindow::done(int result)
{
    Q_EMIT clearSignInFields();
    QDialog::done(result);
}

} // namespace app
