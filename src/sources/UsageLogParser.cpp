#include "UsageLogParser.h"

#include "LogContentScanner.h"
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

// A file read whole into memory, followed by the padding simdjson reads past the end.
class FileBuffer {
public:
    // False when the file cannot be read; `mtimeMsecs` is left alone when unknown.
    bool read(const std::string& path, std::int64_t& mtimeMsecs) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // A device or pipe could be endless.
            ::close(fd);
            return false;
        }
        mtimeMsecs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        m_length = 0;
        reserve(static_cast<size_t>(st.st_size) + 1);
        bool ok = true;
        for (;;) {
            if (m_length == m_capacity)
                reserve(m_capacity * 2);
            const ssize_t n = ::read(fd, m_data.get() + m_length, m_capacity - m_length);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            m_length += static_cast<size_t>(n);
        }
        ::close(fd);
        if (ok)
            std::memset(m_data.get() + m_length, 0, simdjson::SIMDJSON_PADDING);
        return ok;
    }

    const char* data() const { return m_data.get(); }
    size_t length() const { return m_length; }

private:
    void reserve(size_t capacity) {
        if (capacity <= m_capacity && m_data)
            return;
        capacity = std::max<size_t>(capacity, 64 * 1024);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity + simdjson::SIMDJSON_PADDING);
        if (m_length)
            std::memcpy(grown.get(), m_data.get(), m_length);
        m_data = std::move(grown);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
    size_t m_length = 0;
};

struct Worker {
    LogContentScanner scanner;
    FileBuffer buffer;
    std::vector<RawUsage> raw;

    std::vector<TokenUsageEvent> parseFile(const std::string& path, CodingApp app, const QString& description) {
        std::int64_t fallback = QDateTime::currentMSecsSinceEpoch();
        if (!buffer.read(path, fallback))
            return {};
        raw.clear();
        scanner.scan(buffer.data(), buffer.length(), lowerExtension(path) == "jsonl", fallback, raw);
        std::vector<TokenUsageEvent> events;
        events.reserve(raw.size());
        for (const RawUsage& usage : raw) {
            events.push_back(TokenUsageEvent{randomUuid(), app,
                                             QDateTime::fromMSecsSinceEpoch(usage.msecsSinceEpoch, Qt::UTC),
                                             usage.tokens, description});
        }
        return events;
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
    std::vector<std::vector<TokenUsageEvent>> perFile(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        Worker worker{LogContentScanner(sinceMsecs, m_skippedMembers), {}, {}};
        for (size_t i = next++; i < files.size(); i = next++)
            perFile[i] = worker.parseFile(files[i], m_app, m_sourceDescription);
    };
    const size_t threadCount =
        std::min<size_t>(files.size(), std::max(1u, std::thread::hardware_concurrency()));
    if (threadCount <= 1) {
        work();
    } else {
        std::vector<std::jthread> threads;
        for (size_t t = 1; t < threadCount; ++t)
            threads.emplace_back(work);
        work();
    }

    size_t total = 0;
    for (const auto& events : perFile)
        total += events.size();
    std::vector<TokenUsageEvent> result;
    result.reserve(total);
    for (auto& events : perFile) {
        std::move(events.begin(), events.end(), std::back_inserter(result));
        std::vector<TokenUsageEvent>().swap(events);
    }
    return result;
}

} // namespace burnboard
