#include "LookAlikes.h"

#include "model/Handle.h"

#include <QList>

#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <memory>
#include <set>

namespace burnboard::server {

namespace {

struct CloseChecker {
    void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
};

// Made once: a configured checker is safe to use from several threads.
const USpoofChecker* checker() {
    static const std::unique_ptr<USpoofChecker, CloseChecker> made([] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker* opened = uspoof_open(&status);
        return U_FAILURE(status) ? nullptr : opened;
    }());
    return made.get();
}

} // namespace

std::string skeleton(const QString& handle) {
    const QString key = Handle::key(handle);
    const auto* text = reinterpret_cast<const UChar*>(key.utf16());
    if (!checker())
        return key.toStdString();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uspoof_getSkeleton(checker(), 0, text, static_cast<int32_t>(key.size()), nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return key.toStdString();
    QString result(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    uspoof_getSkeleton(checker(), 0, text, static_cast<int32_t>(key.size()), reinterpret_cast<UChar*>(result.data()),
                       length, &status);
    return U_FAILURE(status) ? key.toStdString() : result.toStdString();
}

bool mixesScripts(const QString& handle) {
    std::set<UScriptCode> scripts;
    for (const uint c : handle.toUcs4()) {
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
        if (U_SUCCESS(status) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED)
            scripts.insert(script);
    }
    return scripts.size() > 1;
}

} // namespace burnboard::server
