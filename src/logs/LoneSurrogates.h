#pragma once

#include <cstddef>

namespace burnboard {

// Replaces each \uXXXX escape of half a surrogate pair that has no other half with \ufffd, in
// place (the same length). Other readers take such text; simdjson refuses the whole line.
// True when anything was replaced.
bool replaceLoneSurrogates(char* text, std::size_t length);

} // namespace burnboard
