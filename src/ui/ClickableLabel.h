#pragma once

#include <QLabel>

namespace ui {

// A label that acts as a tab or button: clicked() on a left-button press.
class ClickableLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace ui
