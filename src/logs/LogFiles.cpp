#include "LogFiles.h"

#include "OnAllCores.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string_view>
#include <utility>

namespace burnboard {

bool hasLogExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "json" || extension == "jsonl" || extension == "log" || extension == "txt";
}

bool isLogFile(std::string_view name, LogKinds kinds) {
    const auto endsWith = [&](std::string_view suffix) {
        return name.size() > suffix.size() &&
               std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    switch (kinds) {
    case LogKinds::any: return hasLogExtension(name);
    // Calls beside the conversation (a compaction's) are kept in a record of the same lines.
    case LogKinds::transcripts: return endsWith(".jsonl") || endsWith(".jsonl.record");
    case LogKinds::rollouts: return hasLogExtension(name) || endsWith(".jsonl.zst");
    case LogKinds::chats: return endsWith(".json") || endsWith(".jsonl");
    case LogKinds::threads: return endsWith(".json");
    case LogKinds::wires: return name == "wire.jsonl";
    case LogKinds::tasks: return name == "ui_messages.json" || endsWith(".messages.json");
    }
    return false;
}

namespace {
// Beside the chats lie a prompt history and saved tool output: never counted. Qwen Code keeps
// its sub-agents' transcripts, in the chats' own shape, in a folder of their own.
bool inChats(std::string_view folder) {
    return (folder.size() >= 6 && folder.substr(folder.size() - 6) == "/chats") ||
           folder.find("/chats/") != std::string_view::npos || folder.find("/subagents/") != std::string_view::npos;
}
} // namespace

bool isLogPath(std::string_view path, LogKinds kinds) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!isLogFile(name, kinds))
        return false;
    if (kinds == LogKinds::transcripts && path.find("/tool-results/") != std::string_view::npos)
        return false;
    return kinds != LogKinds::chats || (slash != std::string_view::npos && inChats(path.substr(0, slash)));
}

bool isSkippedFolder(std::string_view name, LogKinds kinds) {
    return kinds == LogKinds::transcripts && name == "tool-results";
}

namespace {

using Identity = std::pair<dev_t, ino_t>;

LogFile logFile(std::string path, const struct stat& st) {
    return {std::move(path), st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// One entry of a listing in order: a log file, or a folder still to be walked.
struct Entry {
    std::string path;
    int depth = 0;
    bool folder = false;
    LogFile file;
};

// Names are looked up relative to their open folder: a refresh stats every log file, and
// resolving each whole path again costs more than the stat itself. With `below`, the
// folder's folders are walked too (each once, by identity); otherwise they are listed as
// entries to walk later.
void list(const std::string& directory, int depth, bool below, LogKinds kinds, std::set<Identity>& seen,
          std::vector<Entry>& out) {
    const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR* dir = fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') // hidden, and "." and ".."
            continue;
        // Other files are never read: no need to stat them.
        if (entry->d_type == DT_REG && !isLogFile(entry->d_name, kinds))
            continue;
        if (entry->d_type == DT_DIR && isSkippedFolder(entry->d_name, kinds))
            continue;
        names.emplace_back(entry->d_name);
    }
    const int fd = dirfd(dir);
    for (const std::string& name : names) {
        std::string path = directory;
        if (path.back() != '/')
            path += '/';
        path += name;
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // A folder reached twice is walked once; a loop of bind mounts ends too.
            if (depth < 64 && !isSkippedFolder(name, kinds) && seen.insert({st.st_dev, st.st_ino}).second) {
                if (below)
                    list(path, depth + 1, true, kinds, seen, out);
                else
                    out.push_back({std::move(path), depth + 1, true, {}});
            }
        } else if (S_ISREG(st.st_mode) && isLogFile(name, kinds) && (kinds != LogKinds::chats || inChats(directory))) {
            out.push_back({{}, depth, false, logFile(path, st)});
        }
    }
    closedir(dir);
}

} // namespace

std::vector<LogFile> listLogFiles(const std::vector<std::string>& roots, LogKinds kinds) {
    std::set<Identity> seen;
    std::vector<Entry> entries;
    for (const std::string& root : roots) {
        struct stat st;
        if (root.empty() || ::stat(root.c_str(), &st) != 0) // a root itself may be a link
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (seen.insert({st.st_dev, st.st_ino}).second)
                entries.push_back({root, 0, true, {}});
        } else if (S_ISREG(st.st_mode)) {
            entries.push_back({{}, 0, false, logFile(root, st)});
        }
    }
    // A large tree takes thousands of stats: the top folders are opened one level at a time
    // until there are enough to walk side by side (a folder's entries take its place, so
    // the order stays that of one depth-first walk).
    const auto folders = [&] {
        return std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.folder; });
    };
    for (int round = 0; round < 3 && folders() > 0 && folders() < 16; ++round) {
        std::vector<Entry> opened;
        for (Entry& entry : entries) {
            if (entry.folder)
                list(entry.path, entry.depth, false, kinds, seen, opened);
            else
                opened.push_back(std::move(entry));
        }
        entries = std::move(opened);
    }
    std::vector<std::vector<Entry>> walked(entries.size());
    std::atomic<size_t> next{0};
    runOnAllCores(static_cast<size_t>(folders()), [&] {
        for (size_t i = next++; i < entries.size(); i = next++) {
            if (!entries[i].folder)
                continue;
            std::set<Identity> seenBelow; // a folder shared by two of them is walked twice, its files kept once
            list(entries[i].path, entries[i].depth, true, kinds, seenBelow, walked[i]);
        }
    });
    // A file reached twice (through two roots, or a root inside another) is listed once.
    std::set<Identity> listed;
    std::vector<LogFile> files;
    const auto keep = [&](LogFile& file) {
        if (listed.insert({file.device, file.inode}).second)
            files.push_back(std::move(file));
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].folder)
            keep(entries[i].file);
        for (Entry& entry : walked[i])
            keep(entry.file);
    }
    return files;
}

} // namespace burnboard
