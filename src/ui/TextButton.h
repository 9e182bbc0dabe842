#pragma once

#include <QPushButton>

namespace ui {

// A push button whose size comes from its text with room around it: about
// half a character's height either side and a quarter above and below,
// plus the style's frame and margins. Plain QPushButtons of some styles
// are only as wide as their text, so the text touches the border,
// especially with the Song font at higher dpi. The size follows the
// button's font, so a window whose font grows gets larger buttons.
class TextButton : public QPushButton
{
public:
    explicit TextButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize paddedSize() const;
};

} // namespace ui
