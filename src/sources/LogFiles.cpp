#include "LogFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace burnboard {

namespace {

bool hasLogExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "json" || extension == "jsonl" || extension == "log" || extension == "txt";
}

struct Lister {
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<LogFile> files;

    void add(const std::string& path, const struct stat& st) {
        if (!seen.insert({st.st_dev, st.st_ino}).second)
            return;
        files.push_back({path, st.st_dev, st.st_ino, static_cast<std::int64_t>(st.st_size),
                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
    }

    void walk(const std::string& directory, int depth) {
        if (depth > 64) // a loop of bind mounts cannot recurse forever
            return;
        DIR* dir = opendir(directory.c_str());
        if (!dir)
            return;
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') // hidden, and "." and ".."
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
        for (const std::string& name : names) {
            std::string path = directory;
            if (path.back() != '/')
                path += '/';
            path += name;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // A folder reached twice is walked once.
                if (seen.insert({st.st_dev, st.st_ino}).second)
                    walk(path, depth + 1);
            } else if (S_ISREG(st.st_mode) && hasLogExtension(name)) {
                add(path, st);
            }
        }
    }
};

} // namespace

std::vector<LogFile> listLogFiles(const std::vector<std::string>& roots) {
    Lister lister;
    for (const std::string& root : roots) {
        struct stat st;
        if (root.empty() || ::stat(root.c_str(), &st) != 0) // a root itself may be a link
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (lister.seen.insert({st.st_dev, st.st_ino}).second)
                lister.walk(root, 0);
        } else if (S_ISREG(st.st_mode)) {
            lister.add(root, st);
        }
    }
    return std::move(lister.files);
}

} // namespace burnboard
