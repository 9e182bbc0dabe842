#pragma once

#include <QString>

namespace core {

// The workstation identifier: a keyed hash of the system's machine id, stable
// for one computer and never the raw id. "无机器码" when no id can be read.
QString machineCode();

// The identifier for a given machine-id file (for tests).
QString machineCodeFromFile(const QString &machineIdPath);

} // namespace core
