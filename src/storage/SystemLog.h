#pragma once

#include <QString>

#include <functional>

namespace burnboard {

// Where the state store reports what went wrong: syslog, picked up by the journal.
using LogSink = std::function<void(const QString& message)>;

void writeToSystemLog(const QString& message);

} // namespace burnboard
