#pragma once

#include <QDialog>

class QPushButton;

namespace app {

// The back-office hub: five buttons, each opening another modal window. The
// windows are opened by whoever listens to the signals.
class BackOfficeWindow : public QDialog
{
    Q_OBJECT

public:
    explicit BackOfficeWindow(const QString &programVersion, QWidget *parent = nullptr);

Q_SIGNALS:
    void databaseSettingsRequested(); // Command5
    void helpRequested(); // Command6
    void loginSettingsRequested(); // Command2
    void loginLogRequested(); // Command9
    void backupRequested(); // Command8
    // Emitted when the hub becomes active and when it closes: the sign-in
    // window empties its fields and its server list.
    void clearSignInFields();

protected:
    bool event(QEvent *event) override;
    void done(int result) override;
};

} // namespace app
