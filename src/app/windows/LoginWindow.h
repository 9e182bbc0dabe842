#pragma once

#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

// The sign-in window, the program's start-up window. Control arrays of the
// design are named with their index: "lbl_5", "txt_1", "txt_2", "pic_0".
class LoginWindow : public QWidget
{
    Q_OBJECT

public:
    explicit LoginWindow(QWidget *parent = nullptr);

    QLineEdit *userNameField() const { return m_txt1; }
    QLineEdit *passwordField() const { return m_txt2; }
    QComboBox *serverList() const { return m_combo1; }
    QComboBox *systemList() const { return m_combo2; }
    QLabel *systemLabel() const { return m_label1; }
    QPushButton *signInButton() const { return m_signIn; }

    // Shows the system list (more than one system name): the controls move
    // to their second set of positions.
    void showSystemChoice(bool visible);

Q_SIGNALS:
    void signInRequested();
    void backOfficeRequested();
    void systemChosen(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter presses the focused button, or else the sign-in button denru67,
    // as a default button does (also from the server drop-down).
    void keyPressEvent(QKeyEvent *event) override;
    // The window opens with the focus in the user name.
    void showEvent(QShowEvent *event) override;

private:
    void placeControls(bool withSystemChoice);

    QFrame *m_frame = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_lbl5 = nullptr;
    QLabel *m_lbl6 = nullptr;
    QLineEdit *m_txt1 = nullptr;
    QLineEdit *m_txt2 = nullptr;
    QLabel *m_label3 = nullptr;
    QComboBox *m_combo2 = nullptr;
    QLabel *m_label2 = nullptr;
    QComboBox *m_combo1 = nullptr;
    QPushButton *m_signIn = nullptr;
    QPushButton *m_exit = nullptr;
};

} // namespace app
