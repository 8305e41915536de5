#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

// Strict readers and canonical writers for the field types the records share.
// Every reader throws DecodingError naming the member it could not use.
namespace burnboard::json {

QJsonValue required(const QJsonObject& object, const QString& key);
// Absent when the member is missing or null.
std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key);

QString string(const QJsonValue& value, const QString& what);
bool boolean(const QJsonValue& value, const QString& what);
qint64 int64(const QJsonValue& value, const QString& what); // exact; no trip through double
QJsonObject object(const QJsonValue& value, const QString& what);
QJsonArray array(const QJsonValue& value, const QString& what);

// Canonical upper-case hyphenated text; read in either case, nothing else accepted.
QString uuidText(const QUuid& uuid);
QUuid uuid(const QJsonValue& value, const QString& what);
std::optional<QUuid> uuidFromText(QStringView text);

// UTC with whole seconds and a Z, e.g. 2025-01-02T03:04:05Z.
QString dateText(const QDateTime& date);
QDateTime dateFromText(QStringView text); // invalid QDateTime when the form differs
QDateTime date(const QJsonValue& value, const QString& what);

} // namespace burnboard::json
