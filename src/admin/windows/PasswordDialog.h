#pragma once

#include <QDialog>

class QLineEdit;

namespace admin {

class PasswordChange;

// "修改密码": frame "更改密码" with the masked boxes txt(1) 旧密码, txt(2) 新密码
// and txt(3) 确认 (object names "txt_1" … "txt_3"), the note on the password
// rule and the default button cmdModifyPwd "更改(&M)". The button runs the
// change and closes the window when it succeeded.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    PasswordDialog(PasswordChange &change, QWidget *parent = nullptr);

    QLineEdit *field(int index) const; // 1 to 3

    // cmdModifyPwd.
    void modify();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PasswordChange &m_change;
    QLineEdit *m_fields[3] = {};
};

} // namespace admin
