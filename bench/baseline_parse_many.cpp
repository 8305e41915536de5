// The floor for the log check: load every qualifying file and run simdjson's parse_many
// over it, on as many threads as the check uses. Prints the number of JSON documents.
#include "logs/UsageLogParser.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> files = burnboard::UsageLogParser::usageFiles(argv[1]);
    std::atomic<size_t> next{0};
    std::atomic<long long> documents{0};
    auto work = [&] {
        simdjson::dom::parser parser;
        long long count = 0;
        for (size_t i = next++; i < files.size(); i = next++) {
            auto content = simdjson::padded_string::load(files[i]);
            if (content.error())
                continue;
            const simdjson::padded_string& text = content.value_unsafe();
            // One batch per file, so long lines never cut the stream short.
            simdjson::dom::document_stream stream;
            if (parser.parse_many(text, std::max<size_t>(text.size(), simdjson::dom::DEFAULT_BATCH_SIZE)).get(stream))
                continue;
            for (auto document : stream) {
                if (!document.error())
                    ++count;
            }
        }
        documents += count;
    };
    const size_t threadCount = std::max(1u, std::thread::hardware_concurrency());
    {
        std::vector<std::jthread> threads;
        for (size_t t = 1; t < threadCount; ++t)
            threads.emplace_back(work);
        work();
    }
    std::printf("documents=%lld\n", documents.load());
    return 0;
}
