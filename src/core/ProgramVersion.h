#pragma once

#include <QString>

namespace core {

// The program's version, set once by project(VERSION) in the top-level
// CMakeLists.txt.
class ProgramVersion
{
public:
    // "1.0.55"
    static QString number();
    // "V1.0.55", as the sign-in window and tianbiao-cli show it.
    static QString display();
};

} // namespace core
