#pragma once

#include <QString>

namespace core {
class Prompter;
}

namespace app {

// The fields of the login-window settings dialog, as typed.
struct LoginSettingsFields
{
    QString backOfficeAccount; // Text5
    QString backOfficePassword; // Text6
    bool prefill = false; // Check2
    QString presetUserName; // Text1
    QString presetPassword; // Text2
    QString systemName; // Text3
    QString loginTitle; // Text4
    QString noPermissionText; // Text7
    bool dynamicTitle = false; // Check3
};

// Validates the fields in the dialog's order; shows the refusal through
// `prompter` (information icon, standard title) and returns false on the
// first rule broken.
bool validateLoginSettings(const LoginSettingsFields &fields, core::Prompter &prompter);

} // namespace app
