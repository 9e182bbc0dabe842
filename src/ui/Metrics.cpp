#include "ui/Metrics.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace ui {

using namespace Qt::StringLiterals;

namespace {

double logicalDpi(const QWidget *widget)
{
    if (widget)
        return widget->logicalDpiX();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchX();
    return 96.0;
}

QFont firstInstalled(const QStringList &families, int pointSize)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : families) {
        if (installed.contains(family)) {
            QFont font(family, pointSize);
            return font;
        }
    }
    QFont font = QGuiApplication::font();
    font.setPointSize(pointSize);
    return font;
}

} // namespace

int twips(int value, const QWidget *widget)
{
    return int(std::lround(value / 15.0 * logicalDpi(widget) / 96.0));
}

QRect twipsRect(int left, int top, int width, int height, const QWidget *widget)
{
    return QRect(
        twips(left, widget), twips(top, widget), twips(width, widget), twips(height, widget));
}

int millimetres(double value, const QWidget *widget)
{
    return int(std::lround(value / 25.4 * logicalDpi(widget)));
}

QFont songFont(int pointSize)
{
    return firstInstalled({ u"宋体"_s, u"SimSun"_s, u"Noto Serif CJK SC"_s, u"AR PL UMing CN"_s,
                              u"Noto Sans CJK SC"_s },
        pointSize);
}

QFont boldSongFont(int pointSize)
{
    QFont font = songFont(pointSize);
    font.setBold(true);
    return font;
}

QFont sansFont(int pointSize)
{
    return firstInstalled(
        { u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s, u"Microsoft YaHei"_s }, pointSize);
}

} // namespace ui
