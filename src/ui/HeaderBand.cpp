#include "ui/HeaderBand.h"

#include "ui/Metrics.h"

#include <QLabel>
#include <QWidget>

namespace ui {

QLabel *addHeaderBand(QWidget *window, const QString &bandName, const QString &labelName,
    const QString &text, int heightTwips)
{
    auto *band = new QWidget(window);
    band->setObjectName(bandName);
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    band->setPalette(palette);
    band->setGeometry(0, 0, window->width(), twips(heightTwips, window));

    auto *caption = new QLabel(text, band);
    caption->setObjectName(labelName);
    caption->setFont(boldSongFont(15));
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(0, 0, band->width(), band->height());
    return caption;
}

} // namespace ui
