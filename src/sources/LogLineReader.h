#pragma once

#include <simdjson.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace burnboard {

// Reads a file a piece at a time and hands over its complete lines; simdjson's padding is
// readable after every line, so a line can be parsed in place. One reader per thread: its
// buffer only grows, so no line allocates.
class LogLineReader {
public:
    // Calls `onLine(std::string_view)` for every line (without its line end). A last line
    // without a line feed may still be being written; it is handed over if `takeUnfinished`.
    // False when the file cannot be opened or read.
    template <typename OnLine>
    bool forEachLine(const std::string& path, OnLine&& onLine, bool takeUnfinished = true);

private:
    struct Piece {
        const char* data;
        size_t length;
    };
    bool open(const std::string& path);
    // The next bytes, beginning with what `consumed` left of the previous piece; empty at the end.
    bool next(size_t consumed, Piece& piece, bool& atEnd);
    void close();

    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_length = 0;
    int m_fd = -1;
};

template <typename OnLine>
bool LogLineReader::forEachLine(const std::string& path, OnLine&& onLine, bool takeUnfinished) {
    if (!open(path))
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
        if (atEnd) {
            if (takeUnfinished && p < end)
                onLine(std::string_view(p, static_cast<size_t>(end - p)));
            break;
        }
    }
    close();
    return ok;
}

} // namespace burnboard
