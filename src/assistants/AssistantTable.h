#pragma once

#include "Assistant.h"

#include <array>

namespace burnboard::assistants {

// One description per file in this folder.
extern const Assistant cursor;
extern const Assistant claudeCode;
extern const Assistant codex;
extern const Assistant geminiCli;
extern const Assistant openCode;
extern const Assistant copilotCli;
extern const Assistant amp;
extern const Assistant qwenCode;
extern const Assistant kimiCli;
extern const Assistant cline;
extern const Assistant rooCode;
extern const Assistant kiloCode;
extern const Assistant factoryDroid;
extern const Assistant zed;
extern const Assistant goose;
extern const Assistant pi;

// The assistants this version reads, in the order of every list of them. A place in the
// table is an assistant's id, which names its events in stored documents: a new one goes at
// the end, and none is ever taken out or moved.
inline constexpr std::array table{&cursor,       &claudeCode, &codex,   &geminiCli, &openCode, &copilotCli,
                                  &amp,          &qwenCode,   &kimiCli, &cline,     &rooCode,  &kiloCode,
                                  &factoryDroid, &zed,        &goose,   &pi};

} // namespace burnboard::assistants
