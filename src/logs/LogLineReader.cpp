#include "LogLineReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burnboard {

namespace {
// Big enough that the bytes are parsed while still in the processor's cache.
constexpr size_t pieceSize = 2 * 1024 * 1024;
} // namespace

bool LogLineReader::open(const std::string& path, std::int64_t from) {
    // Non-blocking so that opening a named pipe cannot hang.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return false;
    struct stat st;
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || // a device or pipe could be endless
        (from > 0 && ::lseek(m_fd, from, SEEK_SET) != from)) {
        close();
        return false;
    }
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(pieceSize + simdjson::SIMDJSON_PADDING);
        m_capacity = pieceSize;
    }
    m_length = 0;
    return true;
}

void LogLineReader::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool LogLineReader::next(size_t consumed, Piece& piece, bool& atEnd) {
    // Keep the unfinished line at the start of the buffer.
    const size_t carried = m_length - consumed;
    if (consumed > 0)
        std::memmove(m_buffer.get(), m_buffer.get() + consumed, carried);
    m_length = carried;
    if (m_length == m_capacity) { // one line longer than the buffer
        const size_t grown = m_capacity * 2;
        auto bigger = std::make_unique_for_overwrite<char[]>(grown + simdjson::SIMDJSON_PADDING);
        std::memcpy(bigger.get(), m_buffer.get(), m_length);
        m_buffer = std::move(bigger);
        m_capacity = grown;
    }
    atEnd = false;
    while (m_length < m_capacity) {
        const ssize_t n = ::read(m_fd, m_buffer.get() + m_length, m_capacity - m_length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            atEnd = true;
            break;
        }
        m_length += static_cast<size_t>(n);
    }
    std::memset(m_buffer.get() + m_length, 0, simdjson::SIMDJSON_PADDING);
    piece = {m_buffer.get(), m_length};
    return true;
}

} // namespace burnboard
