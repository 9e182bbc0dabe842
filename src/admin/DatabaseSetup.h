#pragma once

#include "admin/DatabaseSettingsRules.h"

namespace core {
class OverrideSheets;
class Prompter;
class SettingsWorkbooks;
class Store;
} // namespace core

namespace admin {

// What the database settings window's two buttons do.
class DatabaseSetup
{
public:
    DatabaseSetup(core::Store &store, core::Prompter &prompter, core::SettingsWorkbooks &settings);

    // The stored parameters as the window shows them when it opens.
    DatabaseFields storedFields() const;

    // "修改参数设置": validates and saves the parameters. Opens no connection.
    bool saveParameters(const DatabaseFields &fields);

    // "初始化数据表": connects with the typed parameters (unless the demo
    // database is chosen), validates, saves, creates the missing tables and,
    // on SQL Server, cleans the demo tables out of the server's master
    // database. Returns true when the tables were created.
    bool initialise(const DatabaseFields &fields, const core::OverrideSheets &overrides);

private:
    bool save(const DatabaseFields &fields, DatabaseAction action);

    core::Store &m_store;
    core::Prompter &m_prompter;
    core::SettingsWorkbooks &m_settings;
};

} // namespace admin
