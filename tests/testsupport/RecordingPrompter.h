#pragma once

#include "core/Prompter.h"

#include <QList>
#include <QString>

namespace testsupport {

// A Prompter that records every message and answers yes/no questions from a
// queue (No when the queue is empty).
class RecordingPrompter : public core::Prompter
{
public:
    enum class Kind { Information, Error, Plain, Question };

    struct Message
    {
        Kind kind;
        QString title;
        QString text;
    };

    void information(const QString &title, const QString &text) override;
    void error(const QString &title, const QString &text) override;
    void plain(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text, Icon icon) override;

    // Answers for the next questions, in order.
    void queueAnswers(QList<bool> answers) { m_answers += answers; }

    const QList<Message> &messages() const { return m_messages; }
    bool empty() const { return m_messages.isEmpty(); }
    const Message &last() const { return m_messages.last(); }
    void clear() { m_messages.clear(); }

private:
    QList<Message> m_messages;
    QList<bool> m_answers;
};

} // namespace testsupport
