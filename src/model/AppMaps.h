#pragma once

#include "CodingApp.h"

#include <QJsonArray>
#include <QString>

#include <map>
#include <set>

// Maps and sets keyed by assistant, in their stored forms.
namespace burnboard {

using AppTextMap = std::map<CodingApp, QString>;
using AppSet = std::set<CodingApp>;

// A flat array of alternating assistant text and value; later pairs win when read,
// an odd length is a decoding error.
QJsonArray toJson(const AppTextMap& map);
AppTextMap appTextMapFromJson(const QJsonValue& value, const QString& what);

QJsonArray toJson(const AppSet& set);
AppSet appSetFromJson(const QJsonValue& value, const QString& what);

} // namespace burnboard
