#pragma once

// The query panel of a script report on screen: the heading Label10, the
// labels Label5 to Label9, the drop-downs Combo6 to Combo10 (A to E) and the
// button 打开报表, placed in millimetres as the panel Picture2 lays them out.
// The widget sits at the top-left corner of Picture2, so its coordinates are
// the panel's.
//
// It shows a QueryPanel (which the caller owns and which outlives the
// widget) and follows its changes; opening a drop-down fills its list by the
// panel's rules from the store's shared connection; typing or choosing
// changes the panel's texts. Pressing 打开报表 calls the generate handler.
// The widget installs itself as the panel's change listener for its
// lifetime (one widget per panel), so changes made by report code show at
// once. A tree click that hides the main window's panel calls
// QueryPanel::hide(), which hides these controls and keeps their state.

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace core {
class Store;
}

namespace reports {

class QueryPanel;

class QueryPanelWidget : public QWidget
{
public:
    QueryPanelWidget(core::Store &store, QueryPanel &panel, QWidget *parent = nullptr);
    ~QueryPanelWidget() override;

    // What 打开报表 does (typically: ScriptReport(...).generate()).
    void setGenerateHandler(std::function<void()> handler) { m_generate = std::move(handler); }

    // Shows the panel's state: heading, captions, which controls are visible,
    // lists and texts. Called by the panel's change listener; call it after
    // QueryPanel::show() or hide().
    void refresh();

    QComboBox *dropDownBox(int index) const;
    QLabel *captionLabel(int index) const;
    QLabel *heading() const { return m_heading; }
    QPushButton *generateButton() const { return m_generateButton; }

protected:
    // A new font (another dpi, a larger system font) lays the panel out again,
    // so the button grows with its text.
    void changeEvent(QEvent *event) override;

private:
    void place(QWidget *control, double left, double top, double width, double height = -1);
    void layOut();
    void showDropDown(int index);
    void opening(int index);

    core::Store &m_store;
    QueryPanel &m_panel;
    QLabel *m_heading = nullptr;
    QPushButton *m_generateButton = nullptr;
    QList<QLabel *> m_labels;
    QList<QComboBox *> m_boxes;
    std::function<void()> m_generate;
    bool m_updating = false;
};

} // namespace reports
