#pragma once

#include "data/DataActions.h"

namespace core {
class Prompter;
class Store;
} // namespace core

namespace data {

// The button "数据整理" (Command4): runs the manual cleanup script
// (日常手工整理数据代码) of the table open in the grid with ScriptRunner.
//
// Refuses without the modify-data right over currentTableNumber (the
// no-permission text) and on a closed table; a NULL or blank script is
// reported as not set. The run is one transaction on the shared connection:
// a script that fails half-way changes nothing, and the general error text
// (with the script's line) is shown with the error icon. A successful run
// shows nothing; the caller does not reload the grid.
class CleanupScript
{
public:
    CleanupScript(core::Store &store, core::Prompter &prompter)
        : m_store(store)
        , m_prompter(prompter)
    { }

    // Done when the script ran and was committed. On Failed `detail` (when
    // given) receives the script's or the backend's message.
    ActionOutcome runManual(QString *detail = nullptr);

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace data
