#include "testsupport/WindowFixture.h"

#include <QLabel>
#include <QTest>

namespace testsupport {

using namespace Qt::StringLiterals;

void DemoWindowTest::SetUp()
{
    demo = DemoStore::create(sql::Backend::Sqlite, &skipReason);
    ASSERT_TRUE(demo) << skipReason.toStdString();
}

QStringList labelTexts(QWidget &window, int count)
{
    QStringList texts;
    for (int i = 1; i <= count; ++i) {
        const QLabel *label = child<QLabel>(window, u"Label%1"_s.arg(i));
        texts << (label ? label->text() : QString());
    }
    return texts;
}

void saveScreenshot(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TIANBIAO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    window.show();
    QTest::qWait(50);
    window.grab().save(folder + u'/' + name + u".png"_s);
}

} // namespace testsupport
