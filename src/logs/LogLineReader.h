#pragma once

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <sys/types.h>

struct ZSTD_DCtx_s;

namespace burnboard {

// A rollout compressed with zstd (name.jsonl.zst): read through a streaming decoder.
bool isCompressedLog(std::string_view path);

// Reads a file a piece at a time and hands over its complete lines; simdjson's padding is
// readable after every line, so a line can be parsed in place. One reader per thread: its
// buffer only grows, so no line allocates.
class LogLineReader {
public:
    LogLineReader() = default;
    LogLineReader(const LogLineReader&) = delete;
    LogLineReader& operator=(const LogLineReader&) = delete;
    ~LogLineReader();
    // Calls `onLine(std::string_view)` for every line from byte `from` on (without its line
    // end). A last line without a line feed is still being written: it is left for the next
    // read. A compressed file's bytes are counted after decompression. False when the file
    // cannot be opened or read, or its compressed stream is damaged.
    template <typename OnLine> bool forEachLine(const std::string& path, OnLine&& onLine, std::int64_t from = 0);
    // Where the last complete line handed over ended.
    std::int64_t endOfCompleteLines() const { return m_completeEnd; }

private:
    struct Piece {
        const char* data;
        size_t length;
    };
    bool open(const std::string& path, std::int64_t from);
    // The next bytes, beginning with what `consumed` left of the previous piece; empty at the end.
    bool next(size_t consumed, Piece& piece, bool& atEnd);
    ssize_t fill(char* to, size_t room);
    void close();

    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_length = 0;
    int m_fd = -1;
    std::int64_t m_completeEnd = 0;
    // Compressed files: the decoder and the compressed bytes it has not taken yet.
    bool m_compressed = false;
    ZSTD_DCtx_s* m_zstd = nullptr;
    std::unique_ptr<char[]> m_input;
    size_t m_inputLength = 0;
    size_t m_inputPosition = 0;
    bool m_rawEnd = false;
    bool m_frameDone = true;
    std::int64_t m_skip = 0;
};

template <typename OnLine>
bool LogLineReader::forEachLine(const std::string& path, OnLine&& onLine, std::int64_t from) {
    m_completeEnd = from;
    if (!open(path, from))
        return false;
    size_t consumed = 0;
    Piece piece{};
    bool atEnd = false;
    bool ok = true;
    for (;;) {
        if (!next(consumed, piece, atEnd)) {
            ok = false;
            break;
        }
        const char* p = piece.data;
        const char* end = piece.data + piece.length;
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lf)
                break;
            const char* lineEnd = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
            onLine(std::string_view(p, static_cast<size_t>(lineEnd - p)));
            p = lf + 1;
        }
        consumed = static_cast<size_t>(p - piece.data);
        m_completeEnd += static_cast<std::int64_t>(consumed);
        if (atEnd)
            break;
    }
    close();
    return ok;
}

} // namespace burnboard
