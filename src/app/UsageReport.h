#pragma once

#include <QStringList>

namespace burnboard::UsageReport {

// `burnboard report`: this computer's usage per assistant for Today, Week and Month, read from
// the logs without a display; returns the process's exit status.
int run(const QStringList& arguments);

} // namespace burnboard::UsageReport
