#pragma once

#include <QStringList>

namespace burnboard::UsageFixtureCheck {

// The command-line check of the log parser; returns the process's exit status.
int run(const QStringList& arguments);

} // namespace burnboard::UsageFixtureCheck
