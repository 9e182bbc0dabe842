#include "ooxml/Error.h"

namespace ooxml {

Error::Error(const QString &message, const QString &detail)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_detail(detail)
{ }

} // namespace ooxml
