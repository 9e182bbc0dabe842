#pragma once

class QLineEdit;
class QWidget;

namespace ui {

// A password box: typed characters show as "*", the same in every window.
void makePasswordField(QLineEdit *edit);

// Places a top-level window in the middle of the screen it is on (the
// primary screen before it is shown), so windows opened again after a
// relogin do not land in a corner.
void centreOnScreen(QWidget *window);

} // namespace ui
