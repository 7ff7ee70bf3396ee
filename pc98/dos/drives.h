// Drive letters mapped to host folders. A DOS path resolves only inside its
// drive's folder; names are matched the way DOS matches them (the host may
// hold lower-case names). Each file keeps its DOS attributes. A drive can be
// write-protected or given a limited amount of free space.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc98/dos/dos_names.h"

namespace pc98::dos {

struct DirEntry {
    std::string dos_name;   // canonical 8.3
    std::string host_name;  // in its folder
    bool directory = false;
};

struct Drive {
    std::string root;                  // host folder
    bool write_protected = false;
    std::optional<uint64_t> free_bytes;  // nullopt: as much as the host has
};

class Drives {
public:
    static constexpr int kCount = 26;

    // Mounts a host folder (created when missing). Returns false if it
    // cannot be made or is not a folder.
    bool Mount(int drive, const std::string& host_folder);
    Drive* Get(int drive);

    // The host folder of the path's directory part, if it exists.
    std::optional<std::string> ResolveDirectory(const DosPath& path, uint16_t& error) const;
    // The entries of a host folder that DOS can see.
    std::vector<DirEntry> List(const std::string& host_dir) const;
    // The entry named `dos_name` in a host folder.
    std::optional<DirEntry> Find(const std::string& host_dir, const std::string& dos_name) const;

    uint8_t Attributes(const std::string& host_path) const;
    void SetAttributes(const std::string& host_path, uint8_t attributes);
    void Forget(const std::string& host_path) { attributes_.erase(host_path); }

private:
    std::array<std::optional<Drive>, kCount> drives_;
    std::map<std::string, uint8_t> attributes_;  // beyond read-only, which the host mode holds
};

}  // namespace pc98::dos
