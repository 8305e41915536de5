#include "LogLineReader.h"

#include <zstd.h>

#include <algorithm>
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

bool isCompressedLog(std::string_view path) { return path.size() > 4 && path.substr(path.size() - 4) == ".zst"; }

LogLineReader::~LogLineReader() {
    close();
    ZSTD_freeDStream(m_zstd);
}

bool LogLineReader::open(const std::string& path, std::int64_t from) {
    // Non-blocking so that opening a named pipe cannot hang.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        return false;
    m_compressed = isCompressedLog(path);
    struct stat st;
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || // a device or pipe could be endless
        (!m_compressed && from > 0 && ::lseek(m_fd, from, SEEK_SET) != from)) {
        close();
        return false;
    }
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(pieceSize + simdjson::SIMDJSON_PADDING);
        m_capacity = pieceSize;
    }
    m_length = 0;
    if (m_compressed) {
        if (!m_zstd)
            m_zstd = ZSTD_createDStream();
        if (!m_zstd || ZSTD_isError(ZSTD_initDStream(m_zstd))) {
            close();
            return false;
        }
        if (!m_input)
            m_input = std::make_unique_for_overwrite<char[]>(ZSTD_DStreamInSize());
        m_inputLength = m_inputPosition = 0;
        m_frameDone = true;
        m_rawEnd = false;
        m_skip = from; // the decompressed bytes read before
    }
    return true;
}

void LogLineReader::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Appends up to `room` bytes at `to`; 0 at the end. -1 on a read error or a damaged stream.
ssize_t LogLineReader::fill(char* to, size_t room) {
    if (!m_compressed) {
        for (;;) {
            const ssize_t n = ::read(m_fd, to, room);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }
    ZSTD_outBuffer output{to, room, 0};
    while (output.pos == 0) {
        if (m_inputPosition == m_inputLength && !m_rawEnd) {
            const ssize_t n = ::read(m_fd, m_input.get(), ZSTD_DStreamInSize());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            m_inputLength = static_cast<size_t>(n);
            m_inputPosition = 0;
            m_rawEnd = n == 0;
        }
        if (m_inputPosition == m_inputLength && m_rawEnd)
            return m_frameDone ? 0 : -1; // a frame cut short is a damaged file
        ZSTD_inBuffer input{m_input.get(), m_inputLength, m_inputPosition};
        const size_t hint = ZSTD_decompressStream(m_zstd, &output, &input);
        m_inputPosition = input.pos;
        if (ZSTD_isError(hint))
            return -1;
        m_frameDone = hint == 0; // several frames follow one another
    }
    return static_cast<ssize_t>(output.pos);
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
        const ssize_t n = fill(m_buffer.get() + m_length, m_capacity - m_length);
        if (n < 0)
            return false;
        if (n == 0) {
            atEnd = true;
            break;
        }
        // A compressed file cannot be read from the middle: what was read before is passed over.
        size_t kept = static_cast<size_t>(n);
        if (m_skip > 0) {
            const size_t dropped = std::min<size_t>(kept, static_cast<size_t>(m_skip));
            std::memmove(m_buffer.get() + m_length, m_buffer.get() + m_length + dropped, kept - dropped);
            kept -= dropped;
            m_skip -= static_cast<std::int64_t>(dropped);
        }
        m_length += kept;
    }
    std::memset(m_buffer.get() + m_length, 0, simdjson::SIMDJSON_PADDING);
    piece = {m_buffer.get(), m_length};
    return true;
}

} // namespace burnboard
