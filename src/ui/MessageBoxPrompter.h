#pragma once

#include "core/Prompter.h"

class QWidget;

namespace ui {

// Prompter over QMessageBox. Each box is owned by the window of `parent`
// (the widget's top-level window) and centred over it; without a parent it
// is centred on the screen.
class MessageBoxPrompter : public core::Prompter
{
public:
    explicit MessageBoxPrompter(QWidget *parent = nullptr)
        : m_parent(parent)
    { }

    void information(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    void plain(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text, Icon icon) override;

private:
    QWidget *m_parent;
};

} // namespace ui
