#include "testsupport/RecordingPrompter.h"

namespace testsupport {

void RecordingPrompter::information(const QString &title, const QString &text)
{
    m_messages.append({ Kind::Information, title, text });
}

void RecordingPrompter::error(const QString &title, const QString &text)
{
    m_messages.append({ Kind::Error, title, text });
}

void RecordingPrompter::plain(const QString &text)
{
    m_messages.append({ Kind::Plain, QString(), text });
}

bool RecordingPrompter::askYesNo(const QString &title, const QString &text, Icon)
{
    m_messages.append({ Kind::Question, title, text });
    return m_answers.isEmpty() ? false : m_answers.takeFirst();
}

} // namespace testsupport
