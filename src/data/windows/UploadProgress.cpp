#include "data/windows/UploadProgress.h"

#include "data/DataMessages.h"

#include <QCoreApplication>

namespace data {

using namespace Qt::StringLiterals;

UploadProgress::~UploadProgress()
{
    delete m_dialog;
}

bool UploadProgress::progress(int done, int total)
{
    if (total < kShownFrom)
        return true;
    if (!m_dialog) {
        m_dialog = new QProgressDialog(messages::uploadProgress(), u"取消"_s, 0, total, m_owner);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(0);
    }
    m_dialog->setValue(done);
    QCoreApplication::processEvents();
    return !m_dialog->wasCanceled();
}

} // namespace data
