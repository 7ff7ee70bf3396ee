#include "tests/layers/layer_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace layers {

namespace fs = std::filesystem;

// Each folder, and the folders below it that its files may include.
const std::vector<FolderRule> kFolderRules = {
    {"platform", {}},  // the seam names no implementation; its host side needs <memory>
    {"resident", {"platform"}, true},
    {"programs", {"resident", "platform"}, true},  // TERM uses BKR's line constants and signature
    {"views", {"programs", "resident", "pc98", "platform"}},
    {"cli", {"views", "programs", "resident", "peers", "pc98", "platform"}},
    {"realmode", {"programs", "resident", "platform"}},  // a program's real-mode main calls the program
    {"host", {"pc98", "platform"}},
    {"pc98", {"platform"}},
    {"peers", {"resident", "pc98", "platform"}},  // the far ends share the ZModem frame codes
    {"bench", {"cli", "views", "programs", "resident", "peers", "pc98", "platform"}},
    {"tests", {"cli", "views", "programs", "resident", "peers", "host", "realmode", "pc98", "platform"}},
};

namespace {

const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");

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

// Calls `each(line, header)` for every #include "header" of `file`; an
// #include <header> that a real-mode build does not have is a violation
// when `freestanding`.
template <class Each>
void ForEachInclude(const std::string& rel, const fs::path& file, bool freestanding, std::vector<Violation>& out,
                    Each each) {
    std::ifstream in(file);
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
        std::smatch m;
        if (!std::regex_search(text, m, kInclude)) continue;
        const std::string header = m[2].str();
        if (m[1].str() != "<") {
            each(n, header);
        } else if (freestanding && !Freestanding(header)) {
            out.push_back({rel, n, "includes <" + header + ">, which a real-mode build does not have"});
        }
    }
}

void CheckFile(const fs::path& root, const fs::path& file, std::vector<Violation>& out) {
    const std::string rel = fs::relative(file, root).generic_string();
    const int layer = LayerOf(rel);
    if (layer < 0) {
        out.push_back({rel, 0, "is not in a layer folder resident/N_name/"});
        return;
    }
    ForEachInclude(rel, file, true, out, [&](int n, const std::string& header) {
        if (header.rfind("platform/", 0) == 0) return;
        const int target = LayerOf(header);
        if (target < 0) {
            out.push_back({rel, n, "includes \"" + header + "\", outside the resident program and its seam"});
        } else if (target > layer) {
            out.push_back({rel, n,
                           "includes \"" + header + "\" of layer " + std::to_string(target) +
                               " from layer " + std::to_string(layer)});
        }
    });
}

std::vector<fs::path> Sources(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

const FolderRule* RuleOf(const std::string& folder) {
    for (const FolderRule& r : kFolderRules) {
        if (folder == r.folder) return &r;
    }
    return nullptr;
}

// The top folder an include names: "pc98/machine.h" -> "pc98". The inline
// part of the seam ("platform_inline/cpu.h") is the seam's, whichever
// implementation's folder the build finds it in.
std::string FolderOf(const std::string& header) {
    const std::string top = header.substr(0, header.find('/'));
    if (top == header) return "";
    return top == "platform_inline" ? "platform" : top;
}

std::string Listed(const std::vector<const char*>& folders) {
    std::string s;
    for (const char* f : folders) s += (s.empty() ? "" : ", ") + std::string(f) + "/";
    return s;
}

void CheckIncludes(const fs::path& root, const fs::path& file, const FolderRule& rule,
                   std::set<std::pair<std::string, std::string>>& edges, std::vector<Violation>& out) {
    const std::string rel = fs::relative(file, root).generic_string();
    ForEachInclude(rel, file, rule.freestanding, out, [&](int n, const std::string& header) {
        const std::string target = FolderOf(header);
        if (target.empty() || target == rule.folder || !RuleOf(target)) return;
        edges.insert({rule.folder, target});
        const auto& allowed = rule.may_include;
        if (std::find_if(allowed.begin(), allowed.end(), [&](const char* f) { return target == f; }) != allowed.end())
            return;
        out.push_back({rel, n,
                       "includes \"" + header + "\", but " + rule.folder + "/ may include " +
                           (allowed.empty() ? std::string("no other folder") : "only " + Listed(allowed))});
    });
}

}  // namespace

std::vector<std::string> FindCycle(const std::vector<std::pair<std::string, std::string>>& edges) {
    std::map<std::string, std::vector<std::string>> next;
    for (const auto& [from, to] : edges) next[from].push_back(to);
    enum class Mark { None, OnPath, Done };
    std::map<std::string, Mark> mark;
    std::vector<std::string> path;
    std::vector<std::string> cycle;
    auto visit = [&](auto& self, const std::string& folder) -> bool {
        mark[folder] = Mark::OnPath;
        path.push_back(folder);
        for (const std::string& to : next[folder]) {
            if (mark[to] == Mark::OnPath) {
                // Told from its first folder by name, whichever the search met first.
                cycle.assign(std::find(path.begin(), path.end(), to), path.end());
                std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
                cycle.push_back(cycle.front());
                return true;
            }
            if (mark[to] == Mark::None && self(self, to)) return true;
        }
        path.pop_back();
        mark[folder] = Mark::Done;
        return false;
    };
    for (const auto& [from, to] : edges) {
        if (mark[from] == Mark::None && visit(visit, from)) return cycle;
    }
    return {};
}

std::vector<Violation> CheckFolders(const std::string& root_path) {
    std::vector<Violation> out;
    const fs::path root(root_path);
    std::vector<fs::path> folders;
    for (const auto& e : fs::directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (!e.is_directory() || name[0] == '.' || fs::exists(e.path() / "CMakeCache.txt")) continue;
        folders.push_back(e.path());
    }
    std::sort(folders.begin(), folders.end());
    std::set<std::pair<std::string, std::string>> edges;
    bool any_rule = false;
    for (const fs::path& folder : folders) {
        const std::string name = folder.filename().string();
        const std::vector<fs::path> files = Sources(folder);
        if (files.empty()) continue;
        const FolderRule* rule = RuleOf(name);
        if (!rule) {
            out.push_back({name, 0, "holds sources, but no folder rule says what they may include"});
            continue;
        }
        any_rule = true;
        for (const fs::path& f : files) CheckIncludes(root, f, *rule, edges, out);
    }
    if (!any_rule) out.push_back({".", 0, "holds none of the folders the rules name"});
    const std::vector<std::string> cycle = FindCycle({edges.begin(), edges.end()});
    if (!cycle.empty()) {
        std::string chain;
        for (const std::string& f : cycle) chain += (chain.empty() ? "" : " -> ") + f + "/";
        out.push_back({".", 0, "the folders include one another in a cycle: " + chain});
    }
    return out;
}

std::vector<Violation> CheckTree(const std::string& root_path) {
    std::vector<Violation> out;
    const fs::path root(root_path);
    const fs::path resident = root / "resident";
    if (!fs::is_directory(resident)) {
        out.push_back({"resident", 0, "is missing"});
        return out;
    }
    const std::vector<fs::path> files = Sources(resident);
    if (files.empty()) out.push_back({"resident", 0, "holds no sources"});
    for (const fs::path& f : files) CheckFile(root, f, out);
    return out;
}

}  // namespace layers
