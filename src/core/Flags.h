#pragma once

#include <QString>

// The words the program keeps as state (Store::viewMode, connectedFlag,
// exitWithoutAsking). They stay texts, compared exactly.
namespace core {

using namespace Qt::StringLiterals;

namespace viewmode {
inline const QString lookReport = u"lookreport2"_s; // 查看报表 (also the empty start value)
inline const QString lookData = u"lookdata2"_s; // 查看数据
inline const QString manageData = u"managedata"_s; // 管理数据
} // namespace viewmode

namespace connectedflag {
inline const QString connected = u"yess"_s;
inline const QString notConnected = u"noo"_s;
inline const QString cleanedUp = u"no"_s; // after the exit clean-up of the maintenance database
} // namespace connectedflag

// Store::startup.exitWithoutAsking once the program is to end without asking.
inline const QString exitWithoutAsking = u"直接退出"_s;

} // namespace core
