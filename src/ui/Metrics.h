#pragma once

#include <QFont>
#include <QRect>

class QWidget;

namespace ui {

// Window designs are measured in twips: 15 twips per pixel at 96 dpi, scaled
// with the screen's logical dpi.
int twips(int value, const QWidget *widget = nullptr);
QRect twipsRect(int left, int top, int width, int height, const QWidget *widget = nullptr);

// Millimetres inside a panel, in pixels of the screen.
int millimetres(double value, const QWidget *widget = nullptr);

// The system's CJK font: serif ("宋体" in the designs) or sans.
QFont songFont(int pointSize = 9);
QFont sansFont(int pointSize = 9);
QFont boldSongFont(int pointSize);

} // namespace ui
