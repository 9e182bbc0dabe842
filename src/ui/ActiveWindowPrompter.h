#pragma once

#include "core/Prompter.h"

class QWidget;

namespace ui {

// Message boxes owned by the window the user works in when they appear: the
// program's prompter, shared by windows that come and go (sign-in window,
// main window, relogin). Each box is centred over that window.
class ActiveWindowPrompter : public core::Prompter
{
public:
    void information(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    void plain(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text, Icon icon) override;

    // The owner of the next box: the modal window in front, else the active
    // window, else the visible top-level window shown last; null when no
    // window is visible.
    static QWidget *ownerWindow();
};

} // namespace ui
