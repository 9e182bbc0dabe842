#pragma once

#include "core/Prompter.h"

class QWidget;

namespace ui {

// Prompter over QMessageBox, parented to a window.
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
