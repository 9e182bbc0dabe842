#pragma once

#include "core/Prompter.h"

namespace ui {

// Message boxes owned by the window that is active when they appear: the
// program's prompter, shared by windows that come and go (sign-in window,
// main window, relogin).
class ActiveWindowPrompter : public core::Prompter
{
public:
    void information(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    void plain(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text, Icon icon) override;
};

} // namespace ui
