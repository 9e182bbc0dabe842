#include "app/windows/BackOfficeWindow.h"
#include "app/windows/HelpDialog.h"
#include "app/windows/LoginSettingsDialog.h"
#include "app/windows/LoginWindow.h"
#include "ui/Metrics.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

template <typename T> T *child(QWidget &window, const QString &name)
{
    T *w = window.findChild<T *>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

TEST(LoginWindow, ControlsCaptionsAndPositions)
{
    app::LoginWindow window;
    EXPECT_EQ(window.windowTitle(), u"用户登录"_s);
    EXPECT_EQ(child<QPushButton>(window, u"denru67"_s)->text(), u"登录(&O)"_s);
    EXPECT_TRUE(child<QPushButton>(window, u"denru67"_s)->isDefault());
    EXPECT_EQ(child<QPushButton>(window, u"cmdExit"_s)->text(), u"退出(&E)"_s);
    EXPECT_EQ(child<QLineEdit>(window, u"txt_2"_s)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLabel>(window, u"lbl_5"_s)->text(), u"用 户 名："_s);
    EXPECT_EQ(child<QLabel>(window, u"Label2"_s)->text(), u"服 务 器："_s);

    window.show();
    auto *combo2 = child<QComboBox>(window, u"Combo2"_s);
    auto *txt1 = child<QLineEdit>(window, u"txt_1"_s);
    EXPECT_FALSE(combo2->isVisible());
    EXPECT_EQ(txt1->y(), ui::twips(1250, &window));
    EXPECT_EQ(child<QComboBox>(window, u"Combo1"_s)->y(), ui::twips(2220, &window));

    window.showSystemChoice(true);
    EXPECT_TRUE(combo2->isVisible());
    EXPECT_EQ(combo2->y(), ui::twips(1020, &window));
    EXPECT_EQ(txt1->y(), ui::twips(1450, &window));
    EXPECT_EQ(child<QLineEdit>(window, u"txt_2"_s)->y(), ui::twips(1900, &window));
    EXPECT_EQ(child<QComboBox>(window, u"Combo1"_s)->y(), ui::twips(2320, &window));
}

// Every password box masks what it holds, the back office's settings too.
TEST(LoginSettingsDialog, PasswordsAreMasked)
{
    app::LoginSettingsDialog dialog;
    for (const QString &name : { u"Text6"_s, u"Text2"_s })
        EXPECT_EQ(child<QLineEdit>(dialog, name)->echoMode(), QLineEdit::Password)
            << name.toStdString();
    for (const QString &name : { u"Text5"_s, u"Text1"_s })
        EXPECT_EQ(child<QLineEdit>(dialog, name)->echoMode(), QLineEdit::Normal)
            << name.toStdString();
}

TEST(LoginWindow, DoubleClickOnSystemNameAsksForTheBackOffice)
{
    app::LoginWindow window;
    window.show();
    QSignalSpy spy(&window, &app::LoginWindow::backOfficeRequested);
    QTest::mouseDClick(child<QLabel>(window, u"Label1"_s), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST(BackOfficeWindow, CaptionAndButtons)
{
    app::BackOfficeWindow window(u"V1.0.55"_s);
    EXPECT_EQ(window.windowTitle(), u"后台管理（软件版本：V1.0.55）"_s);
    const struct
    {
        QString name, caption;
        void (app::BackOfficeWindow::*signal)();
    } buttons[] = {
        { u"Command5"_s, u"数据库参数设置"_s, &app::BackOfficeWindow::databaseSettingsRequested },
        { u"Command6"_s, u"使用帮助"_s, &app::BackOfficeWindow::helpRequested },
        { u"Command2"_s, u"登录窗口和其它设置"_s, &app::BackOfficeWindow::loginSettingsRequested },
        { u"Command9"_s, u"登录查询"_s, &app::BackOfficeWindow::loginLogRequested },
        { u"Command8"_s, u"数据备份"_s, &app::BackOfficeWindow::backupRequested },
    };
    for (const auto &b : buttons) {
        auto *button = child<QPushButton>(window, b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), b.caption);
        QSignalSpy spy(&window, b.signal);
        button->click();
        EXPECT_EQ(spy.count(), 1) << b.name.toStdString();
    }
    QSignalSpy cleared(&window, &app::BackOfficeWindow::clearSignInFields);
    window.reject();
    EXPECT_EQ(cleared.count(), 1);
}

TEST(HelpDialog, ATopicShowsOnlyItsTexts)
{
    app::HelpDialog dialog;
    dialog.show();
    ASSERT_EQ(dialog.topicCount(), 7);
    const int textsPerTopic[] = { 1, 2, 3, 2, 1, 1, 1 };
    for (int topic = 0; topic < 7; ++topic) {
        QTest::mouseClick(child<QLabel>(dialog, u"Topic%1"_s.arg(topic + 1)), Qt::LeftButton);
        int visible = 0;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->objectName().startsWith(u"Text") && label->isVisible())
                ++visible;
        }
        EXPECT_EQ(visible, textsPerTopic[topic]) << topic;
    }
}

// What of `window` a reader cannot see whole: a caption wider than its
// control, wrapped text taller than its label, a field too narrow to show a
// few characters, a control outside the window or its own parent.
QStringList clippedTexts(QWidget &window)
{
    QStringList problems;
    const auto where = [](const QWidget *w, const QString &text) -> QString {
        return (w->objectName().isEmpty() ? text : w->objectName()) + u": "_s;
    };
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || w->width() == 0)
            continue;
        const QFontMetrics metrics(w->font());
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty()) {
            const QString text = label->text();
            if (label->wordWrap()) {
                if (label->height() < label->heightForWidth(label->width()))
                    problems << where(w, text) + u"wrapped text cut"_s;
            } else if (label->width() < metrics.horizontalAdvance(text)
                || label->height() < metrics.height()) {
                problems << where(w, text) + u"caption cut"_s;
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->width() < button->sizeHint().width() || button->height() < metrics.height())
                problems << where(w, button->text()) + u"caption cut"_s;
        } else if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)) {
            if (w->width() < metrics.horizontalAdvance(u"0"_s) * 10)
                problems << where(w, {}) + u"too narrow"_s;
        }
        const QWidget *parent = w->parentWidget();
        if (parent && !parent->rect().contains(w->geometry()))
            problems << where(w, {}) + u"outside its parent"_s;
    }
    return problems;
}

// Every text of the sign-in window, the back office and its own dialogs is
// whole at the design size, also at 144 dpi with the machine's CJK font.
TEST(Windows, TextsFitAtTheirSize)
{
    app::LoginWindow login;
    app::BackOfficeWindow backOffice(u"1.0"_s);
    app::LoginSettingsDialog loginSettings;
    app::HelpDialog help;
    const struct
    {
        const char *what;
        QWidget *window;
    } windows[] = {
        { "sign-in", &login },
        { "back office", &backOffice },
        { "login settings", &loginSettings },
    };
    for (const auto &w : windows) {
        SCOPED_TRACE(w.what);
        w.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
        EXPECT_EQ(clippedTexts(*w.window), QStringList());
    }
    login.showSystemChoice(true);
    EXPECT_EQ(clippedTexts(login), QStringList());

    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    for (int topic = 0; topic < help.topicCount(); ++topic) {
        help.showTopic(topic);
        QCoreApplication::processEvents();
        EXPECT_EQ(clippedTexts(help), QStringList()) << topic;
    }
}

} // namespace
