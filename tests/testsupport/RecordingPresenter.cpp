#include "testsupport/RecordingPresenter.h"

#include "workbook/Workbook.h"

#include <QDir>

namespace testsupport {

using namespace Qt::StringLiterals;

RecordingPresenter::RecordingPresenter(QString folder, QString viewerName)
    : m_folder(std::move(folder))
    , m_viewerName(std::move(viewerName))
{ }

void RecordingPresenter::beginWatching(const QString &title)
{
    m_watched << title;
    m_watching = true;
}

reports::Presentation RecordingPresenter::present(
    workbook::Workbook &book, const QString &name, const QString &password)
{
    reports::Presentation result;
    result.filePath = QDir(m_folder).filePath(QString::number(m_presented.size() + 1) + u".xlsx"_s);
    try {
        book.save(result.filePath, password);
    } catch (const workbook::Error &error) {
        result.message = error.message();
        return result;
    }
    m_watching = false;
    m_presented.append({ name, result.filePath, book.activeSheet(), password });
    result.ok = true;
    result.opened = true;
    return result;
}

} // namespace testsupport
