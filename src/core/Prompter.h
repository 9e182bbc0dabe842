#pragma once

#include <QString>

namespace core {

// Message boxes, as the procedures of the program ask for them. Windows pass a
// message-box implementation; tests pass a recording one.
class Prompter
{
public:
    enum class Icon { None, Information, Error, Question };

    virtual ~Prompter() = default;

    // Information icon: refusals and notices.
    virtual void information(const QString &title, const QString &text) = 0;
    // Error icon: failures.
    virtual void error(const QString &title, const QString &text) = 0;
    // OK button only, no icon, no caption of its own.
    virtual void plain(const QString &text) = 0;
    // Yes/No question; returns true for "Yes".
    virtual bool askYesNo(const QString &title, const QString &text, Icon icon = Icon::Question)
        = 0;
};

} // namespace core
