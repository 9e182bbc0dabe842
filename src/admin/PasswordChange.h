#pragma once

#include <QString>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace admin {

// "修改密码": the signed-in user replaces his own password.
//
// The typed texts are checked in the order of the window's steps (forbidden
// characters, the demo account, lengths, the new password's mix, the old
// password, the confirmation); every refusal is an information box with the
// standard title. The old password is compared in our code with the hash in
// mm.密码 (a plain-text row written by hand is accepted). The new password is
// stored as a hash of its trimmed text, which is what sign-in compares. A
// database failure is shown with the backend's message and changes nothing.
class PasswordChange
{
public:
    enum class Outcome { Changed, Refused, Failed };

    PasswordChange(core::Store &store, core::Prompter &prompter);

    // The three fields as typed: txt(1) old, txt(2) new, txt(3) confirmation.
    Outcome change(
        const QString &oldPassword, const QString &newPassword, const QString &confirmation);

    // The longest text the window's boxes take.
    static constexpr int kMaxTyped = 15;

private:
    bool refuse(const QString &text);

    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace admin
