#pragma once

#include "model/AppData.h"

#include <QByteArray>

namespace burnboard {

// Writes the state document straight to text, keys in ascending order and indented the way
// QJsonDocument indents, without building a JSON tree: a month of events is a large document.
QByteArray encodeState(const AppData& data);

} // namespace burnboard
