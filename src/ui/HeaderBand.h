#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ui {

// The grey header band across the top of a fixed-size window, named
// `bandName`, with a bold centred caption named `labelName`. Returns the
// caption.
QLabel *addHeaderBand(QWidget *window, const QString &bandName, const QString &labelName,
    const QString &text, int heightTwips);

} // namespace ui
