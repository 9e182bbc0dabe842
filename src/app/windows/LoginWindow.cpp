#include "app/windows/LoginWindow.h"

#include "ui/WidgetHelpers.h"

#include "ui/HeaderBand.h"
#include "ui/Metrics.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace app {

using namespace Qt::StringLiterals;

namespace {

QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

LoginWindow::LoginWindow(QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(u"LoginWindow"_s);
    setWindowTitle(u"用户登录"_s);
    setFont(ui::songFont(10));
    setFixedSize(ui::twips(5625, this), ui::twips(3480, this));

    m_frame = new QFrame(this);
    m_frame->setObjectName(u"fr"_s);
    m_frame->setGeometry(0, 0, width(), height());

    m_label1 = ui::addHeaderBand(m_frame, u"pic_0"_s, u"Label1"_s, QString(), 830);
    m_label1->installEventFilter(this);

    m_lbl5 = makeLabel(u"lbl_5"_s, u"用 户 名："_s, m_frame);
    m_txt1 = new QLineEdit(m_frame);
    m_txt1->setObjectName(u"txt_1"_s);
    m_lbl6 = makeLabel(u"lbl_6"_s, u"登录密码："_s, m_frame);
    m_txt2 = new QLineEdit(m_frame);
    m_txt2->setObjectName(u"txt_2"_s);
    ui::makePasswordField(m_txt2);
    m_label3 = makeLabel(u"Label3"_s, u"系 统 名："_s, m_frame);
    m_combo2 = new QComboBox(m_frame);
    m_combo2->setObjectName(u"Combo2"_s);
    m_label2 = makeLabel(u"Label2"_s, u"服 务 器："_s, m_frame);
    m_combo1 = new QComboBox(m_frame);
    m_combo1->setObjectName(u"Combo1"_s);

    m_signIn = new QPushButton(u"登录(&O)"_s, m_frame);
    m_signIn->setObjectName(u"denru67"_s);
    m_signIn->setDefault(true);
    m_signIn->setAutoDefault(true);
    m_exit = new QPushButton(u"退出(&E)"_s, m_frame);
    m_exit->setObjectName(u"cmdExit"_s);

    for (QLineEdit *field : { m_txt1, m_txt2 })
        field->installEventFilter(this);

    connect(m_signIn, &QPushButton::clicked, this, &LoginWindow::signInRequested);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    connect(m_combo2, &QComboBox::activated, this,
        [this](int index) { Q_EMIT systemChosen(m_combo2->itemText(index)); });
    // The default button answers Enter in the fields as well.
    connect(m_txt1, &QLineEdit::returnPressed, m_signIn, &QPushButton::click);
    connect(m_txt2, &QLineEdit::returnPressed, m_signIn, &QPushButton::click);

    showSystemChoice(false);
}

void LoginWindow::showSystemChoice(bool visible)
{
    m_label3->setVisible(visible);
    m_combo2->setVisible(visible);
    placeControls(visible);
}

void LoginWindow::placeControls(bool withSystemChoice)
{
    // Tops in twips from the frame's top: the design positions, or the
    // positions with the system list shown.
    const int userTop = withSystemChoice ? 1450 : 1250;
    const int passwordTop = withSystemChoice ? 1900 : 1720;
    const int serverTop = withSystemChoice ? 2320 : 2220;
    const int labelLeft = 700, labelWidth = 1300, fieldLeft = 2050, fieldWidth = 2500;
    const int fieldHeight = 330;

    auto place = [this](QWidget *w, int left, int top, int width, int height) {
        w->setGeometry(ui::twipsRect(left, top, width, height, this));
    };
    if (withSystemChoice) {
        place(m_label3, labelLeft, 1050, labelWidth, fieldHeight);
        place(m_combo2, fieldLeft, 1020, fieldWidth, fieldHeight);
    }
    place(m_lbl5, labelLeft, userTop, labelWidth, fieldHeight);
    place(m_txt1, fieldLeft, userTop, fieldWidth, fieldHeight);
    place(m_lbl6, labelLeft, passwordTop + (withSystemChoice ? 10 : 0), labelWidth, fieldHeight);
    place(m_txt2, fieldLeft, passwordTop, fieldWidth, fieldHeight);
    place(m_label2, labelLeft, serverTop + (withSystemChoice ? 50 : 0), labelWidth, fieldHeight);
    place(m_combo1, fieldLeft, serverTop, fieldWidth, fieldHeight);
    const int buttonTop = withSystemChoice ? 2850 : 2760;
    place(m_signIn, 1300, buttonTop, 1200, 420);
    place(m_exit, 3100, buttonTop, 1200, 420);
}

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label1 && event->type() == QEvent::MouseButtonDblClick) {
        Q_EMIT backOfficeRequested();
        return true;
    }
    if ((watched == m_txt1 || watched == m_txt2) && event->type() == QEvent::FocusIn) {
        auto *field = static_cast<QLineEdit *>(watched);
        // Select after the focus change has placed the cursor.
        QTimer::singleShot(0, field, &QLineEdit::selectAll);
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    auto *focused = qobject_cast<QPushButton *>(focusWidget());
    (focused ? focused : m_signIn)->click();
}

void LoginWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_txt1->setFocus(Qt::OtherFocusReason);
}

} // namespace app
