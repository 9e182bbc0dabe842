#include "ui/MessageBoxPrompter.h"
#include "ui/ActiveWindowPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct SeenBox
{
    QWidget *parent = nullptr;
    QPoint centre;
    bool shown = false;
};

// Runs `show` (which blocks in a message box) and records the box it opened,
// then closes the box.
SeenBox watchBox(const std::function<void()> &show)
{
    SeenBox seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen.shown = true;
        seen.parent = box->parentWidget();
        seen.centre = box->frameGeometry().center();
        box->done(QMessageBox::No);
    });
    poll.start();
    show();
    return seen;
}

// Every kind of box of both prompters belongs to the window it is shown for
// and sits over that window's middle.
TEST(MessageBoxPrompter, BoxesAreOwnedByAndCentredOnTheirWindow)
{
    QWidget window;
    window.setGeometry(300, 200, 700, 500);
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window); // a widget deep in the window
    layout->addWidget(field);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ui::MessageBoxPrompter owned(field);
    ui::ActiveWindowPrompter active;
    const struct
    {
        const char *what;
        std::function<void()> show;
    } cases[] = {
        { "information", [&] { owned.information(u"标题"_s, u"信息"_s); } },
        { "error", [&] { owned.error(u"标题"_s, u"出错"_s); } },
        { "plain", [&] { owned.plain(u"提示"_s); } },
        { "question",
            [&] {
                (void)owned.askYesNo(u"标题"_s, u"继续吗？"_s, core::Prompter::Icon::Question);
            } },
        { "active information", [&] { active.information(u"标题"_s, u"信息"_s); } },
        { "active question",
            [&] {
                (void)active.askYesNo(u"标题"_s, u"继续吗？"_s, core::Prompter::Icon::Question);
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SeenBox seen = watchBox(c.show);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.parent, &window);
        const QPoint offset = seen.centre - window.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
    }
}

// With a modal dialog in front, the program's prompter puts its box over the
// dialog, not over the window behind it.
TEST(ActiveWindowPrompter, PrefersTheModalWindowInFront)
{
    QWidget window;
    window.setGeometry(100, 100, 900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog dialog(&window);
    dialog.setGeometry(500, 400, 300, 200);

    SeenBox seen;
    QTimer::singleShot(0, &dialog, [&] {
        seen = watchBox([] { ui::ActiveWindowPrompter().information(u"标题"_s, u"信息"_s); });
        dialog.reject();
    });
    dialog.exec();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.parent, &dialog);
    EXPECT_EQ(ui::ActiveWindowPrompter::ownerWindow(), &window);
}

} // namespace
