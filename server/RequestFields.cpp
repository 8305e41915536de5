#include "RequestFields.h"

#include "model/Handle.h"
#include "model/InviteCode.h"
#include "model/JsonFields.h"
#include "model/UserProfile.h"

#include <algorithm>

namespace burnboard::server::fields {

namespace {
// The app's pictures are 160-pixel JPEGs: 24 KiB as text even for noise.
constexpr qsizetype maxAvatarLength = UserProfile::maxAvatarDataURLLength;
constexpr qsizetype maxSentHandleLength = 1024;
} // namespace

QJsonObject requireObject(const QJsonValue& body) {
    if (!body.isObject())
        throw ClientError(400, QStringLiteral("The request body must be a JSON object."));
    return body.toObject();
}

QString requireString(const QJsonObject& o, const QString& key) {
    const QJsonValue value = o.value(key);
    if (!value.isString())
        throw ClientError(400, QStringLiteral("\"%1\" must be text.").arg(key));
    return value.toString();
}

QString requireId(const QString& text, const QString& what) {
    // The nil UUID is nobody's: a client that sends it has no id.
    if (auto uuid = json::uuidFromText(text); uuid && !uuid->isNull())
        return json::uuidText(*uuid);
    throw ClientError(400, QStringLiteral("%1 must be a UUID.").arg(what));
}

QString requireId(const QJsonObject& o, const QString& key) {
    return requireId(requireString(o, key), QStringLiteral("\"%1\"").arg(key));
}

QString requireHandle(const QString& handle) {
    // The app puts no limit on a handle's length: a long one is cut, at a cluster boundary,
    // rather than refused at every sync. Only absurd lengths are refused outright.
    if (handle.isEmpty() || handle.size() > maxSentHandleLength)
        throw ClientError(400, QStringLiteral("A handle has 1 to %1 characters.").arg(Handle::maxLength));
    const QString kept = Handle::withSuffix(handle, {});
    if (kept.isEmpty() || !Handle::isValid(kept))
        throw ClientError(400, QStringLiteral("A handle holds only letters, digits, \"_\" and \"-\", with no "
                                              "invisible characters and at most four accents on a letter."));
    return kept;
}

void requireInviteCode(const QString& code) {
    const QString alphabet = QString::fromLatin1(InviteCode::alphabet);
    if (code.size() != InviteCode::length ||
        !std::all_of(code.begin(), code.end(), [&](QChar c) { return alphabet.contains(c); }))
        throw ClientError(400, QStringLiteral("An invite code is 8 characters from %1.").arg(alphabet));
}

std::optional<QString> avatar(const QJsonObject& o) {
    const QJsonValue value = o.value(QStringLiteral("avatarDataURL"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw ClientError(400, QStringLiteral("\"avatarDataURL\" must be text."));
    const QString url = value.toString();
    if (!url.startsWith(QStringLiteral("data:image/")) || url.size() >= maxAvatarLength || url.contains(QChar(0)))
        throw ClientError(
            400, QStringLiteral("A picture must be a data:image/ URL under %1 KiB.").arg(maxAvatarLength / 1024));
    return url;
}

namespace {
bool goodDeviceName(const QString& name) {
    // Whole code points, so that an emoji (a surrogate pair) is printable; line and paragraph
    // separators are not.
    if (!name.isValidUtf16()) // a lone half of a pair would read as a replacement character
        return false;
    const QList<uint> points = name.toUcs4();
    return !points.isEmpty() && name.size() <= 64 && std::all_of(points.begin(), points.end(), [](uint c) {
        const QChar::Category category = QChar::category(char32_t(c));
        return QChar::isPrint(char32_t(c)) && category != QChar::Separator_Line &&
               category != QChar::Separator_Paragraph;
    });
}
} // namespace

QString requireDeviceName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (!goodDeviceName(trimmed))
        throw ClientError(400, QStringLiteral("A computer's name has 1 to 64 printable characters."));
    return trimmed;
}

QString deviceNameOr(const QString& name, const QString& fallback) {
    const QString trimmed = name.trimmed();
    return goodDeviceName(trimmed) ? trimmed : fallback;
}

} // namespace burnboard::server::fields
