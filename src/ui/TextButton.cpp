#include "ui/TextButton.h"

#include <QStyle>
#include <QStyleOptionButton>

namespace ui {

TextButton::TextButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{ }

QSize TextButton::sizeHint() const
{
    return QPushButton::sizeHint().expandedTo(paddedSize());
}

QSize TextButton::minimumSizeHint() const
{
    return QPushButton::minimumSizeHint().expandedTo(paddedSize());
}

QSize TextButton::paddedSize() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    QSize content = metrics.size(Qt::TextShowMnemonic, text());
    content += QSize(line, line / 2);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

} // namespace ui
