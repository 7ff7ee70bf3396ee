#include "tests/layers/layer_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace layers {

namespace fs = std::filesystem;

namespace {

// Standard headers that need nothing of a hosted run time: types,
// templates and the freestanding memory functions' declarations.
const char* const kFreestandingHeaders[] = {
    "cstddef", "cstdint", "cstring", "climits", "limits", "new", "type_traits",
    "utility", "string_view", "algorithm", "array", "initializer_list",
};

// "resident/3_line/serial.h" -> 3; -1 when the path is no layer folder.
int LayerOf(const std::string& path) {
    static const std::regex kLayer(R"(^resident/([0-9]+)_[a-z_]+/)");
    std::smatch m;
    if (!std::regex_search(path, m, kLayer)) return -1;
    return std::stoi(m[1].str());
}

bool Freestanding(const std::string& header) {
    return std::find_if(std::begin(kFreestandingHeaders), std::end(kFreestandingHeaders),
                        [&](const char* h) { return header == h; }) != std::end(kFreestandingHeaders);
}

void CheckFile(const fs::path& root, const fs::path& file, std::vector<Violation>& out) {
    const std::string rel = fs::relative(file, root).generic_string();
    const int layer = LayerOf(rel);
    if (layer < 0) {
        out.push_back({rel, 0, "is not in a layer folder resident/N_name/"});
        return;
    }
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::ifstream in(file);
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        std::smatch m;
        if (!std::regex_search(text, m, kInclude)) continue;
        const std::string header = m[2].str();
        if (m[1].str() == "<") {
            if (!Freestanding(header))
                out.push_back({rel, n, "includes <" + header + ">, which a real-mode build does not have"});
            continue;
        }
        if (header.rfind("platform/", 0) == 0) continue;
        const int target = LayerOf(header);
        if (target < 0) {
            out.push_back({rel, n, "includes \"" + header + "\", outside the resident program and its seam"});
        } else if (target > layer) {
            out.push_back({rel, n,
                           "includes \"" + header + "\" of layer " + std::to_string(target) +
                               " from layer " + std::to_string(layer)});
        }
    }
}

}  // namespace

std::vector<Violation> CheckTree(const std::string& root_path) {
    std::vector<Violation> out;
    const fs::path root(root_path);
    const fs::path resident = root / "resident";
    if (!fs::is_directory(resident)) {
        out.push_back({"resident", 0, "is missing"});
        return out;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(resident)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) out.push_back({"resident", 0, "holds no sources"});
    for (const fs::path& f : files) CheckFile(root, f, out);
    return out;
}

}  // namespace layers
