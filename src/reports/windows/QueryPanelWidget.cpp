#include "reports/windows/QueryPanelWidget.h"

#include "core/Store.h"
#include "reports/QueryPanel.h"
#include "ui/Metrics.h"
#include "ui/TextButton.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

// A drop-down that tells before its list opens, so the list can be filled
// first (the DropDown event).
class DropDownBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> aboutToOpen;

    void showPopup() override
    {
        if (aboutToOpen)
            aboutToOpen();
        QComboBox::showPopup();
    }
};

constexpr double kLabelTops[] = { 15.998, 25.5, 33.967, 42.433, 50.9 };
constexpr double kBoxTops[] = { 15.998, 25.4, 33.867, 42.333, 50.8 };

} // namespace

QueryPanelWidget::QueryPanelWidget(core::Store &store, QueryPanel &panel, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_panel(panel)
{
    setObjectName(u"QueryPanel"_s);

    m_heading = new QLabel(this);
    m_heading->setObjectName(u"Label10"_s);
    m_heading->setAlignment(Qt::AlignCenter);
    QFont headingFont = m_heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);

    for (int k = 0; k < QueryPanel::kDropDowns; ++k) {
        auto *label = new QLabel(this);
        label->setObjectName(u"Label%1"_s.arg(5 + k));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_labels << label;

        auto *box = new DropDownBox(this);
        box->setObjectName(u"Combo%1"_s.arg(6 + k));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMaxVisibleItems(20);
        box->aboutToOpen = [this, k] { opening(k); };
        connect(box, &QComboBox::editTextChanged, this, [this, k](const QString &text) {
            if (!m_updating)
                m_panel.setText(k, text);
        });
        connect(box, &QComboBox::activated, this, [this, k](int item) {
            if (!m_updating)
                m_panel.choose(k, item);
        });
        m_boxes << box;
    }

    m_generateButton = new ui::TextButton(u"打开报表"_s, this);
    m_generateButton->setObjectName(u"打开报表"_s);
    connect(m_generateButton, &QPushButton::clicked, this, [this] {
        if (m_generate)
            m_generate();
    });

    layOut();
    m_panel.setChangeListener([this](int index) {
        showDropDown(index);
        m_heading->setText(m_panel.title());
        m_heading->setVisible(m_panel.isShown());
        m_generateButton->setVisible(m_panel.isShown());
    });
    refresh();
}

QueryPanelWidget::~QueryPanelWidget()
{
    m_panel.setChangeListener({});
}

QComboBox *QueryPanelWidget::dropDownBox(int index) const
{
    return m_boxes.value(index);
}

QLabel *QueryPanelWidget::captionLabel(int index) const
{
    return m_labels.value(index);
}

void QueryPanelWidget::place(QWidget *control, double left, double top, double width, double height)
{
    int pixelWidth = ui::millimetres(width, this);
    int pixelHeight = height >= 0 ? ui::millimetres(height, this) : control->sizeHint().height();
    // A button is never smaller than its text with room around it.
    if (qobject_cast<QPushButton *>(control)) {
        pixelWidth = std::max(pixelWidth, control->sizeHint().width());
        pixelHeight = std::max(pixelHeight, control->sizeHint().height());
    }
    control->setGeometry(
        ui::millimetres(left, this), ui::millimetres(top, this), pixelWidth, pixelHeight);
}

void QueryPanelWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_generateButton)
        layOut();
}

void QueryPanelWidget::layOut()
{
    place(m_heading, 2.117, 4.233, 120, 7);
    place(m_generateButton, 70.617, 15.5, 18.997, 4.41);
    for (int k = 0; k < QueryPanel::kDropDowns; ++k) {
        place(m_labels.at(k), 4.233, kLabelTops[k], 29.81, 4.41);
        place(m_boxes.at(k), 35.983, kBoxTops[k], 27.005);
    }
    QRect extent;
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        extent |= child->geometry();
    setFixedSize(extent.right() + 1, extent.bottom() + 1);
}

void QueryPanelWidget::refresh()
{
    m_heading->setText(m_panel.title());
    m_heading->setVisible(m_panel.isShown());
    m_generateButton->setVisible(m_panel.isShown());
    for (int k = 0; k < QueryPanel::kDropDowns; ++k)
        showDropDown(k);
}

void QueryPanelWidget::showDropDown(int index)
{
    const DropDown &dropDown = m_panel.dropDown(index);
    QLabel *label = m_labels.at(index);
    QComboBox *box = m_boxes.at(index);
    const bool visible = m_panel.isShown() && dropDown.visible;
    label->setText(dropDown.caption);
    label->setVisible(visible);
    box->setVisible(visible);

    // Only what differs is set again, so a change the user is making in the
    // box is not disturbed.
    m_updating = true;
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    if (items != dropDown.items) {
        box->clear();
        box->addItems(dropDown.items);
    }
    if (box->currentIndex() != dropDown.current && dropDown.current >= 0)
        box->setCurrentIndex(dropDown.current);
    if (box->currentText() != dropDown.text)
        box->setEditText(dropDown.text);
    m_updating = false;
}

void QueryPanelWidget::opening(int index)
{
    m_panel.open(index, m_store.sharedConnection.get());
}

} // namespace reports
