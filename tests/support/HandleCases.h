#pragma once

// What a user types and the handle the app makes of it; the backend must take every result.
namespace burnboard::test {

struct HandleCase {
    const char* typed; // UTF-8
    const char* handle;
};

inline constexpr HandleCase handleCases[] = {
    {"  Ana Lee!  ", "analee"},
    {"Zoë_O-Brien", "zoë_o-brien"},
    {"ⓐlice", "ⓐlice"},               // circled letters are alphabetic symbols
    {"a🏻b", "a🏻b"},             // a lone skin-tone modifier stays as its own cluster
    {"क्‍ष", "क्‍ष"}, // a conjunct held together by a zero-width joiner
    {"\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645",
     "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645"}, // Persian with ZWNJ
    {"e\u0301clair", "e\u0301clair"},                     // combining accent
    {"東京2024", "東京2024"},
    {"Ⅻ½", "ⅻ½"}, // numbers that are not digits
    {"🚀🚀", ""},
    {"fußball\u200c", "fußball"},              // a joiner that shapes nothing is dropped
    {"ma\u2060x", "max"},                      // so is every other invisible character
    {"a\u0301\u0301\u0301\u0301\u0301b", "b"}, // a tower of accents goes with its letter
};

} // namespace burnboard::test
