#pragma once

#include <functional>
#include <memory>

#include <QString>

namespace script {

class Object;

// Callbacks through which the code talks to the user.
struct Dialogs
{
    // MsgBox: returns the button pressed (vbOK = 1 …).
    std::function<int(const QString &prompt, int buttons, const QString &title)> messageBox;
    // InputBox: returns the text entered; an empty string when cancelled.
    std::function<QString(const QString &prompt, const QString &title, const QString &defaultText)>
        inputBox;
};

// Makes the object a CreateObject name stands for.
using ObjectFactory = std::function<std::shared_ptr<Object>()>;

} // namespace script
