#pragma once

#include <QString>

// The desktop's clipboard, as plain text only.
namespace burnboard::Clipboard {

// The clipboard's text trimmed at both ends, or empty when it holds no text.
QString pastedText();
// Replaces whatever the clipboard holds with `text` alone.
void copyText(const QString& text);

} // namespace burnboard::Clipboard
