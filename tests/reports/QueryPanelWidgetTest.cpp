#include "ReportFixture.h"

#include "testsupport/WindowFixture.h"

#include "reports/QueryPanel.h"
#include "reports/windows/QueryPanelWidget.h"
#include "ui/Metrics.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using reports::QueryPanel;
using reports::QueryPanelWidget;

namespace reportstest {
namespace {

using QueryPanelWidgetTest = ReportFixture;

core::ReportContext panelReport(const QString &captions, const QString &fields)
{
    core::ReportContext report;
    report.reportName = u"部门查询"_s;
    report.dataSource = u"table1"_s;
    report.queryPanelCaptions = captions;
    report.queryPanelFields = fields;
    return report;
}

// Names, places in millimetres, captions and which controls show.
TEST_F(QueryPanelWidgetTest, ControlsByNameAndPlace)
{
    QueryPanel panel;
    QWidget picture2;
    auto *widget = new QueryPanelWidget(store, panel, &picture2);
    picture2.resize(800, 600);
    picture2.show();
    panel.show(panelReport(u"部门,学历,统计日期"_s, u"部门,学历"_s));

    const auto mm = [&](double value) { return ui::millimetres(value, widget); };
    auto *button = picture2.findChild<QPushButton *>(u"打开报表"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"打开报表"_s);
    // At its place, and at least its size: larger when its text needs more room.
    EXPECT_EQ(button->pos(), QPoint(mm(70.617), mm(15.5)));
    EXPECT_GE(button->width(), mm(18.997));
    EXPECT_GE(button->height(), mm(4.41));
    EXPECT_TRUE(button->isVisible());
    auto *heading = picture2.findChild<QLabel *>(u"Label10"_s);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), u"部门查询"_s);
    EXPECT_EQ(heading->width(), mm(120));
    EXPECT_TRUE(heading->alignment() & Qt::AlignHCenter);
    EXPECT_GT(heading->font().pointSizeF(), button->font().pointSizeF());

    const double labelTops[] = { 15.998, 25.5, 33.967, 42.433, 50.9 };
    const double boxTops[] = { 15.998, 25.4, 33.867, 42.333, 50.8 };
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        auto *label = picture2.findChild<QLabel *>(u"Label%1"_s.arg(5 + k));
        auto *box = picture2.findChild<QComboBox *>(u"Combo%1"_s.arg(6 + k));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(label->geometry(), QRect(mm(4.233), mm(labelTops[k]), mm(29.81), mm(4.41)));
        EXPECT_EQ(box->pos(), QPoint(mm(35.983), mm(boxTops[k])));
        EXPECT_EQ(box->width(), mm(27.005));
        EXPECT_EQ(label->isVisible(), k < 3);
        EXPECT_EQ(box->isVisible(), k < 3);
    }
    EXPECT_EQ(widget->captionLabel(2)->text(), u"统计日期"_s);
    testsupport::expectButtonTextsFit(picture2, { u"打开报表"_s });

    panel.hide();
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(widget->dropDownBox(0)->isVisible());
}

// Opening a drop-down fills it; typing, choosing and the code's changes
// meet in the panel; 打开报表 calls the handler.
TEST_F(QueryPanelWidgetTest, DropDownsFollowThePanel)
{
    QueryPanel panel;
    QueryPanelWidget widget(store, panel);
    widget.show();
    panel.show(panelReport(u"部门,月 份"_s, u"部门"_s));
    QComboBox *departments = widget.dropDownBox(0);

    departments->showPopup();
    departments->hidePopup();
    EXPECT_EQ(departments->count(), 5);
    EXPECT_EQ(departments->currentText(), panel.dropDown(0).text);
    EXPECT_FALSE(panel.dropDown(0).text.isEmpty());

    departments->setCurrentIndex(3);
    emit departments->activated(3);
    EXPECT_EQ(panel.dropDown(0).current, 3);
    EXPECT_EQ(panel.dropDown(0).text, departments->itemText(3));

    departments->lineEdit()->setText(u"自己输入"_s);
    EXPECT_EQ(panel.dropDown(0).text, u"自己输入"_s);
    departments->showPopup(); // holds a text: not refilled
    departments->hidePopup();
    EXPECT_EQ(panel.dropDown(0).text, u"自己输入"_s);

    panel.setText(1, u"7"_s); // as report code would
    EXPECT_EQ(widget.dropDownBox(1)->currentText(), u"7"_s);
    panel.clear(0);
    EXPECT_EQ(departments->count(), 0);
    EXPECT_EQ(departments->currentText(), QString());

    int generated = 0;
    widget.setGenerateHandler([&] { ++generated; });
    widget.generateButton()->click();
    EXPECT_EQ(generated, 1);
}

} // namespace
} // namespace reportstest
