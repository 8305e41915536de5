/*
 * Turns a file or directory tree of usage logs into TokenUsageEvent values. A directory is first
 * listed, then worker threads take files from that list by a shared counter, each with its own
 * scanner and buffer. A worker picks a reading route by file size, lets LogContentScanner fill a
 * list of raw usages, and converts these to events. Results land in one slot per file and are
 * joined after the threads are done, so their order follows the listing, not the timing. A file
 * that cannot be read adds no events, while a missing start path throws.
 */
#include "UsageLogParser.h"

#include "LogContentScanner.h"
#include "OnAllCores.h"
#include "UsageAdapterError.h"
#include "model/RandomUuid.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace burnboard {

namespace {

// Searches only after the last slash, so a dot in a folder name does not count: "a.d/LOG" gives an
// empty string and "a/x.JSONL" gives "jsonl".
std::string lowerExtension(std::string_view name) {
    if (const size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool isScannedExtension(std::string_view name) {
    const std::string extension = lowerExtension(name);
    return extension == "json" || extension == "jsonl" || extension == "log" || extension == "txt";
}

// Walks the tree depth first and appends to `out` in the order readdir reports, which is not
// sorted. A directory that cannot be opened adds nothing and does not stop the walk.
void collectUsageFiles(const std::string& directory, std::vector<std::string>& out) {
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return;
    // Read the listing first so deep trees do not hold one descriptor per level.
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        entries.emplace_back(entry->d_name, entry->d_type);
    }
    closedir(dir);

    for (auto& [name, type] : entries) {
        std::string path = directory;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += name;
        // Some file systems leave the entry type unset, so it is asked for here. lstat does not
        // follow links, which keeps a linked directory from being entered and a link cycle from
        // recursing forever. DT_LNK here merely stands for "neither directory nor regular file".
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (lstat(path.c_str(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            collectUsageFiles(path, out);
            continue;
        }
        // The name is tested before lstat, which spares a system call for each file of another
        // kind.
        if (!isScannedExtension(name))
            continue;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // symbolic links and special files are left out
        if (st.st_size > UsageLogParser::maxScannedFileSize)
            continue;
        out.push_back(std::move(path));
    }
}

// A reusable buffer followed by the padding simdjson reads past the end of its input.
class PaddedBuffer {
public:
    char* data() { return m_data.get(); }
    size_t capacity() const { return m_capacity; }

    // Keeps the first `keep` bytes.
    void reserve(size_t capacity, size_t keep = 0) {
        // The capacity excludes the padding. Growth at least doubles, so repeated small increases
        // do not copy each time: from 100, a request for 120 gives 200.
        if (capacity <= m_capacity && m_data)
            return;
        capacity = std::max(capacity, m_capacity * 2);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity + simdjson::SIMDJSON_PADDING);
        // `keep` must not exceed the old capacity. On the first allocation it has to be 0, as
        // there is no old block to copy from.
        if (keep)
            std::memcpy(grown.get(), m_data.get(), keep);
        m_data = std::move(grown);
        m_capacity = capacity;
    }

    // `length` may equal the capacity, because the padding is allocated beyond it.
    void zeroPadding(size_t length) { std::memset(m_data.get() + length, 0, simdjson::SIMDJSON_PADDING); }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
};

class FileDescriptor {
public:
    explicit FileDescriptor(const std::string& path)
        // Non-blocking so that opening a named pipe cannot hang.
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

    // Reads up to `count` bytes, or fewer at the end of the file; -1 on an error.
    ssize_t readFully(char* into, size_t count) {
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::read(m_fd, into + done, count - done);
            if (n == 0)
                break;
            if (n < 0) {
                // A signal interrupted the read before any byte arrived, so it is simply tried
                // again.
                if (errno == EINTR)
                    continue;
                return -1;
            }
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(done);
    }

private:
    int m_fd;
};

// Files above this size are read and scanned a piece at a time, so the bytes are still in
// the processor's cache when they are parsed and memory stays small.
constexpr size_t pieceSize = 2 * 1024 * 1024;

// One per thread, as nothing in it is locked. The buffer and the raw list keep their memory from
// file to file.
struct Worker {
    LogContentScanner scanner;
    PaddedBuffer buffer;
    std::vector<RawUsage> raw;

    std::vector<TokenUsageEvent> parseFile(const std::string& path, CodingApp app, const QString& description) {
        raw.clear();
        // A read error can come after earlier pieces already added usages. Dropping them makes a
        // file count entirely or not at all.
        if (!scanFile(path))
            raw.clear();
        std::vector<TokenUsageEvent> events;
        events.reserve(raw.size());
        for (const RawUsage& usage : raw) {
            events.push_back(TokenUsageEvent{randomUuid(), app,
                                             QDateTime::fromMSecsSinceEpoch(usage.msecsSinceEpoch, Qt::UTC),
                                             usage.tokens, description});
        }
        return events;
    }

private:
    // False when the file cannot be read (it then contributes nothing).
    bool scanFile(const std::string& path) {
        FileDescriptor file(path);
        struct stat st;
        if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return false; // a device or pipe could be endless
        // The file's modification time in milliseconds: 12 s and 345,678,901 ns become 12,345.
        const std::int64_t fallback =
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        const bool jsonLines = lowerExtension(path) == "jsonl";
        const size_t size = static_cast<size_t>(st.st_size);
        if (size > pieceSize)
            return scanInPieces(file, path, jsonLines, fallback);
        return scanWhole(file, size, jsonLines, fallback);
    }

    bool scanWhole(FileDescriptor& file, size_t expectedSize, bool jsonLines, std::int64_t fallback) {
        size_t length = 0;
        if (!readAll(file, expectedSize, length))
            return false;
        scanner.scan(buffer.data(), length, jsonLines, fallback, raw);
        return true;
    }

    bool readAll(FileDescriptor& file, size_t expectedSize, size_t& length) {
        // The spare byte lets an unchanged file end below the capacity, which is how the loop
        // recognises the end. A 100-byte file in a 101-byte buffer is done after one round; a full
        // buffer would force a further one.
        buffer.reserve(expectedSize + 1);
        length = 0;
        for (;;) {
            if (length == buffer.capacity())
                buffer.reserve(buffer.capacity() * 2, length); // the file grew while we read it
            const ssize_t n = file.readFully(buffer.data() + length, buffer.capacity() - length);
            if (n < 0)
                return false;
            length += static_cast<size_t>(n);
            if (length < buffer.capacity())
                break;
        }
        buffer.zeroPadding(length);
        return true;
    }

    bool scanInPieces(FileDescriptor& file, const std::string& path, bool jsonLines, std::int64_t fallback) {
        buffer.reserve(pieceSize);
        size_t carried = 0; // an unfinished line from the previous piece, at the buffer's start
        // True once the content is known to be read by lines. Other extensions must show a line
        // feed first.
        bool decided = jsonLines;
        LogContentScanner::LinePass pass = scanner.beginLines(fallback, raw);
        for (;;) {
            if (carried == buffer.capacity())
                buffer.reserve(buffer.capacity() * 2, carried); // one line longer than the buffer
            const ssize_t n = file.readFully(buffer.data() + carried, buffer.capacity() - carried);
            if (n < 0)
                return false;
            const size_t length = carried + static_cast<size_t>(n);
            // readFully stops short only at the end of the file, so a buffer that is not full
            // means there is no more to read.
            const bool atEnd = length < buffer.capacity();
            buffer.zeroPadding(length);
            const char* data = buffer.data();
            const char* lastNewline = static_cast<const char*>(memrchr(data, '\n', length));
            if (!decided) {
                if (!lastNewline && !atEnd) {
                    // Nothing is fed yet. The buffer is now full, so the next round doubles it and
                    // reads on behind these bytes.
                    carried = length; // no line feed yet: keep reading
                    continue;
                }
                if (!lastNewline) {
                    // One document without line feeds, already read whole.
                    scanner.wholeDocumentPass(data, length, fallback, raw);
                    return true;
                }
                decided = true;
            }
            // Only finished lines are fed, except at the end, where the last line may lack its
            // line feed. With "ab\ncd" in the buffer and more to come, 3 bytes are fed and "cd" is
            // carried over.
            const size_t complete = atEnd ? length : (lastNewline ? size_t(lastNewline - data) + 1 : 0);
            scanner.feedLines(pass, data, complete, raw);
            if (!pass.validUtf8 || atEnd)
                break;
            carried = length - complete;
            // The two ranges can overlap when the unfinished line is longer than the part fed,
            // hence memmove.
            std::memmove(buffer.data(), data + complete, carried);
        }
        // finishLines must follow the last feed and tells whether the file has to be scanned again
        // as one document. The buffer then holds only the last piece, so the file is read anew
        // from its start.
        if (!scanner.finishLines(pass, raw))
            return true;
        return wholeFile(path, fallback);
    }

    // The whole-document pass needs every byte at once.
    bool wholeFile(const std::string& path, std::int64_t fallback) {
        FileDescriptor file(path);
        struct stat st;
        if (file.get() < 0 || fstat(file.get(), &st) != 0)
            return false;
        size_t length = 0;
        if (!readAll(file, static_cast<size_t>(st.st_size), length))
            return false;
        scanner.wholeDocumentPass(buffer.data(), length, fallback, raw);
        return true;
    }
};

} // namespace

UsageLogParser::UsageLogParser(CodingApp app, QString sourceDescription, QStringList skippedMembers)
    : m_app(app), m_sourceDescription(std::move(sourceDescription)) {
    for (const QString& name : skippedMembers)
        m_skippedMembers.push_back(name.toStdString());
}

std::vector<std::string> UsageLogParser::usageFiles(const std::string& directory) {
    std::vector<std::string> files;
    collectUsageFiles(directory, files);
    return files;
}

// stat follows links, so a start path may itself be a link, unlike entries inside the tree. A file
// named directly is parsed whatever its extension, and the size limit of the listing does not
// apply.
std::vector<TokenUsageEvent> UsageLogParser::events(const QDateTime& since, const QString& path) const {
    const std::string nativePath = QFile::encodeName(path).toStdString();
    struct stat st;
    if (nativePath.empty() || ::stat(nativePath.c_str(), &st) != 0)
        throw UsageAdapterError::unavailable(QStringLiteral("Local usage source does not exist: ") + path);
    const std::int64_t sinceMsecs = since.toMSecsSinceEpoch();

    if (!S_ISDIR(st.st_mode)) {
        Worker worker{LogContentScanner(sinceMsecs, m_skippedMembers), {}, {}};
        return worker.parseFile(nativePath, m_app, m_sourceDescription);
    }

    const std::vector<std::string> files = usageFiles(nativePath);
    // Sized before the threads start and never resized while they run, so each can write its own
    // slot without a lock.
    std::vector<std::vector<TokenUsageEvent>> perFile(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        Worker worker{LogContentScanner(sinceMsecs, m_skippedMembers), {}, {}};
        // The atomic increment hands out each index once, and a thread that finishes early just
        // takes the next file.
        for (size_t i = next++; i < files.size(); i = next++)
            perFile[i] = worker.parseFile(files[i], m_app, m_sourceDescription);
    };
    runOnAllCores(files.size(), work);

    size_t total = 0;
    for (const auto& events : perFile)
        total += events.size();
    std::vector<TokenUsageEvent> result;
    result.reserve(total);
    for (auto& events : perFile) {
        std::move(events.begin(), events.end(), std::back_inserter(result));
        // Swapping with an empty vector frees the memory of each slot as soon as it is moved out;
        // clear() would keep it allocated.
        std::vector<TokenUsageEvent>().swap(events);
    }
    return result;
}

} // namespace burnboard
