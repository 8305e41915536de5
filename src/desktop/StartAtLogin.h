#pragma once

#include <QByteArray>
#include <QString>

namespace burnboard::StartAtLogin {

// The XDG autostart entry that starts the app with the user's session:
// $XDG_CONFIG_HOME/autostart/burnboard.desktop (~/.config when unset or relative).
QString entryPath();

// The entry is on disk.
bool isOn();

// Writes the entry (to start `program`, by default the running app) or removes it. False,
// with the reason in `error`, when the disk says no.
bool set(bool on, QString* error = nullptr, const QString& program = {});

// The entry's text for `program`: a bare "burnboard" when that is what the search path finds,
// else the program's path, quoted as desktop entries quote arguments.
QByteArray entryText(const QString& program, const QString& onSearchPath);

} // namespace burnboard::StartAtLogin
