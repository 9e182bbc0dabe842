#include "testsupport/WindowFixture.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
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

void expectButtonTextsFit(QWidget &window, const QStringList &names)
{
    const QFont original = window.font();
    // A window of fixed size (in twips) grows with the dpi as its font does.
    const QSize fixedSize
        = window.minimumSize() == window.maximumSize() ? window.minimumSize() : QSize();
    window.show();
    for (const double scale : { 1.0, 1.5 }) {
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * scale);
        window.setFont(font);
        if (fixedSize.isValid())
            window.setFixedSize(fixedSize * scale);
        if (window.layout())
            window.layout()->activate();
        QTest::qWait(20);
        for (const QString &name : names) {
            const QPushButton *button = child<QPushButton>(window, name);
            if (!button)
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents
                = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QFontMetrics metrics = button->fontMetrics();
            const QRect text = metrics.boundingRect(
                contents, Qt::AlignCenter | Qt::TextShowMnemonic, button->text());
            const int room = metrics.height() / 4;
            EXPECT_GE(contents.width(), text.width() + 2 * room)
                << name.toStdString() << " at " << scale << ": " << button->width() << "x"
                << button->height();
            EXPECT_GE(contents.height(), text.height())
                << name.toStdString() << " at " << scale << ": " << button->width() << "x"
                << button->height();
        }
    }
    window.setFont(original);
    if (fixedSize.isValid())
        window.setFixedSize(fixedSize);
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
