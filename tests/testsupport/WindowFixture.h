#pragma once

#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// Windows opened on a signed-in store over a fresh SQLite demo database (see
// DemoStore), with a recording prompter.
class DemoWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;

    QString skipReason;
    std::unique_ptr<DemoStore> demo;
    RecordingPrompter prompter;
};

// The child of `window` named `name`; a failed expectation when there is none.
template <typename T> T *child(QWidget &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The texts of the labels Label1 … Label`count` of `window`.
QStringList labelTexts(QWidget &window, int count);

// Expects the text of each push button named in `names` to fit the button's
// contents rectangle with room either side (a quarter of a line at least) and
// its full height, with the window's font and with one half as large again
// (as at 144 dpi; a window of fixed size grows by as much). The window is
// shown; its font and size are restored afterwards.
void expectButtonTextsFit(QWidget &window, const QStringList &names);

// With TIANBIAO_SCREENSHOT_DIR set, shows the window and saves it as
// <name>.png there for a look at its layout (run once with
// QT_SCALE_FACTOR=1.5 for 144 dpi).
void saveScreenshot(QWidget &window, const QString &name);

} // namespace testsupport
