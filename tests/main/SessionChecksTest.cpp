#include "main/SessionChecks.h"
#include "core/Store.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(SessionChecks, MaintenanceCleanUpOnPrivateServersOnly)
{
    const struct
    {
        QString server;
        QString database;
        bool applies;
    } cases[] = {
        { u"192.168.0.16,8829"_s, u"report"_s, true },
        { u" 10.1.2.3 "_s, u"report"_s, true },
        { u"127.0.0.1"_s, u"report"_s, true },
        { u"172.16.0.1"_s, u"report"_s, true },
        { u"172.31.9.9"_s, u"report"_s, true },
        { u"172.32.0.1"_s, u"report"_s, false },
        { u"192.168.0.16"_s, u"master"_s, false },
        { u"db.example.com"_s, u"report"_s, false },
        { u"8.8.8.8"_s, u"report"_s, false },
    };
    for (const auto &c : cases) {
        core::ConnectionParameters parameters;
        parameters.dbServer = c.server;
        parameters.dbName = c.database;
        EXPECT_EQ(mainwindow::maintenanceCleanUpApplies(parameters), c.applies)
            << c.server.toStdString() << " " << c.database.toStdString();
    }
}

TEST(SessionChecks, TitleCyclesThroughTheName)
{
    int counter = 120;
    QStringList titles;
    for (int tick = 0; tick < 6; ++tick)
        titles << mainwindow::titleTick(counter, u"是"_s, u"填表系统"_s);
    EXPECT_EQ(titles,
        (QStringList { u"填"_s, u"填表"_s, u"填表系"_s, u"填表系统"_s, u"填"_s, u"填表"_s }));

    counter = 120;
    EXPECT_TRUE(mainwindow::titleTick(counter, u"不是"_s, u"填表系统"_s).isEmpty());
    EXPECT_EQ(counter, 120);
}

} // namespace
