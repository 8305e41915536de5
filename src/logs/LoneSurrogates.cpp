#include "LoneSurrogates.h"

#include <cstring>

namespace burnboard {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a \uXXXX escape at `at`, or -1.
int escapedUnit(const char* text, std::size_t length, std::size_t at) {
    if (at + 6 > length || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

} // namespace

bool replaceLoneSurrogates(char* text, std::size_t length) {
    bool replaced = false;
    for (std::size_t i = 0; i + 1 < length;) {
        if (text[i] != '\\') {
            ++i;
            continue;
        }
        const int unit = escapedUnit(text, length, i);
        if (unit < 0xD800 || unit > 0xDFFF) {
            i += 2; // another escape, or an escaped backslash
            continue;
        }
        const int next = escapedUnit(text, length, i + 6);
        if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            i += 12; // a whole pair
            continue;
        }
        std::memcpy(text + i, "\\ufffd", 6);
        replaced = true;
        i += 6;
    }
    return replaced;
}

} // namespace burnboard
