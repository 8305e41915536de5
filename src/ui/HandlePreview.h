#pragma once

#include <QString>

namespace burnboard {

// What the first-start screen says under the handle field while it is typed: the handle as
// it will be stored, or why none would remain.
struct HandlePreview {
    QString handle; // empty when nothing usable was typed
    QString text;   // the line shown; empty for an empty field
    bool problem = false;
    bool operator==(const HandlePreview&) const = default;
};

HandlePreview handlePreview(const QString& typed);

} // namespace burnboard
