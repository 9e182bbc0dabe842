#include "reports/DirectoryAdding.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "reports/ReportMessages.h"

namespace reports {

using namespace Qt::StringLiterals;

namespace {

void showFailure(core::Prompter &prompter, const QString &detail)
{
    prompter.error(
        core::standardTitle(), core::text(core::TextKey::GeneralError) + u"\n\n"_s + detail);
}

} // namespace

DirectoryAdding::DirectoryAdding(core::Store &store, core::Prompter &prompter)
    : m_store(store)
    , m_prompter(prompter)
{ }

bool DirectoryAdding::addCategory()
{
    if (!m_store.sharedConnection) {
        showFailure(m_prompter, noConnectionText());
        return false;
    }
    const sql::Status added = core::Directory(*m_store.sharedConnection).addCategory();
    if (!added) {
        showFailure(m_prompter, added.error().message);
        return false;
    }
    m_prompter.information(core::standardTitle(), core::text(core::TextKey::CategoryAdded));
    return true;
}

std::optional<qint64> DirectoryAdding::addReport()
{
    if (!m_store.sharedConnection) {
        showFailure(m_prompter, noConnectionText());
        return std::nullopt;
    }
    const sql::Result<qint64> added = core::Directory(*m_store.sharedConnection).addReport();
    if (!added) {
        showFailure(m_prompter, added.error().message);
        return std::nullopt;
    }
    m_prompter.information(core::standardTitle(), core::text(core::TextKey::ReportAdded));
    return added.value();
}

} // namespace reports
