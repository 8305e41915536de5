// Feeds arbitrary bytes through the path a log file's content takes.
#include "logs/LogContentScanner.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static burnboard::LogContentScanner scanner(0, {"total_token_usage"});
    if (size == 0)
        return 0;
    // The first byte picks the file kind and the start date, the rest is the content.
    const bool jsonLines = data[0] & 1;
    std::vector<char> padded(size - 1 + simdjson::SIMDJSON_PADDING);
    std::memcpy(padded.data(), data + 1, size - 1);
    std::vector<burnboard::RawUsage> out;
    scanner.scan(padded.data(), size - 1, jsonLines, (data[0] & 2) ? 1'000'000 : -1, out);
    for (const auto& usage : out) {
        if (usage.tokens < 1)
            __builtin_trap(); // only positive figures become events
    }
    return 0;
}
