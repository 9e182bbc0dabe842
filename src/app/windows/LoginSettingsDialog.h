#pragma once

#include "app/LoginSettingsRules.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace app {

// "登录窗口和其它设置": edits the back-office credentials, the preset sign-in
// credentials and the sign-in window's texts. The dialog only collects and
// shows fields; saving is done by whoever handles saveRequested().
class LoginSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginSettingsDialog(QWidget *parent = nullptr);

    LoginSettingsFields fields() const;
    void setFields(const LoginSettingsFields &fields);

Q_SIGNALS:
    void saveRequested(); // Command1 "修改"

private:
    QLineEdit *m_text5, *m_text6, *m_text1, *m_text2, *m_text3, *m_text4, *m_text7;
    QCheckBox *m_check2, *m_check3;
};

} // namespace app
