#include "pc98/dos/drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/dos.h"

namespace pc98::dos {

bool Drives::Mount(int drive, const std::string& host_folder) {
    if (drive < 0 || drive >= kCount) return false;
    std::error_code ec;
    std::filesystem::create_directories(host_folder, ec);
    if (!std::filesystem::is_directory(host_folder, ec)) return false;
    Drive d;
    d.root = std::filesystem::absolute(host_folder, ec).lexically_normal().string();
    while (d.root.size() > 1 && d.root.back() == '/') d.root.pop_back();
    drives_[drive] = d;
    return true;
}

Drive* Drives::Get(int drive) {
    if (drive < 0 || drive >= kCount || !drives_[drive]) return nullptr;
    return &*drives_[drive];
}

std::vector<DirEntry> Drives::List(const std::string& host_dir) const {
    std::vector<DirEntry> out;
    DIR* d = opendir(host_dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const std::string host = e->d_name;
        if (host == "." || host == "..") continue;
        auto dos_name = DosNameOf(host);
        if (!dos_name) continue;
        struct stat st{};
        if (lstat((host_dir + "/" + host).c_str(), &st) != 0) continue;
        // Links could lead out of the drive's folder: DOS does not see them.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        out.push_back({*dos_name, host, S_ISDIR(st.st_mode)});
    }
    closedir(d);
    return out;
}

std::optional<DirEntry> Drives::Find(const std::string& host_dir,
                                     const std::string& dos_name) const {
    // The canonical host name first, then any host name that means the same.
    const std::string canonical = HostNameOf(dos_name);
    struct stat st{};
    if (lstat((host_dir + "/" + canonical).c_str(), &st) == 0 &&
        (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return DirEntry{dos_name, canonical, S_ISDIR(st.st_mode)};
    }
    for (const DirEntry& e : List(host_dir)) {
        if (e.dos_name == dos_name) return e;
    }
    return std::nullopt;
}

std::optional<std::string> Drives::ResolveDirectory(const DosPath& path, uint16_t& error) const {
    error = platform::kDosPathNotFound;
    if (path.drive < 0 || path.drive >= kCount || !drives_[path.drive]) return std::nullopt;
    std::string dir = drives_[path.drive]->root;
    for (const std::string& comp : path.dirs) {
        auto e = Find(dir, comp);
        if (!e || !e->directory) return std::nullopt;
        dir += "/" + e->host_name;
    }
    return dir;
}

uint8_t Drives::Attributes(const std::string& host_path) const {
    uint8_t a = 0;
    auto it = attributes_.find(host_path);
    if (it != attributes_.end()) a = it->second;
    struct stat st{};
    if (lstat(host_path.c_str(), &st) == 0) {
        if (!(st.st_mode & S_IWUSR)) a |= platform::kAttrReadOnly;
        if (S_ISDIR(st.st_mode)) a |= platform::kAttrDirectory;
    }
    return a;
}

void Drives::SetAttributes(const std::string& host_path, uint8_t attributes) {
    attributes_[host_path] = static_cast<uint8_t>(
        attributes & ~(platform::kAttrReadOnly | platform::kAttrDirectory | platform::kAttrVolume));
    struct stat st{};
    if (lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const mode_t mode = (attributes & platform::kAttrReadOnly) ? (st.st_mode & ~0222)
                                                                    : (st.st_mode | S_IWUSR);
        chmod(host_path.c_str(), mode);
    }
}

}  // namespace pc98::dos
