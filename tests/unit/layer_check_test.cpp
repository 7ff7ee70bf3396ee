// The include checks, the folder rules and the resident program's layers:
// each on a small tree with one fault planted at a time, and on the
// project's own tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/layers/layer_check.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

void Write(const std::string& root, const std::string& rel, const std::string& text) {
    const fs::path p = fs::path(root) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A sound tree: each layer includes its own, the ones below and the seam.
void WriteSoundTree(const std::string& root) {
    Write(root, "resident/1_image/state.h", "#pragma once\n#include <cstdint>\n");
    Write(root, "resident/2_task/task.h", "#include \"resident/1_image/state.h\"\n");
    Write(root, "resident/2_task/task.cpp",
          "#include \"resident/2_task/task.h\"\n#include \"platform/cpu.h\"\n#include <cstring>\n");
    Write(root, "resident/3_line/line.cpp",
          "#include \"resident/2_task/task.h\"\n  #  include \"resident/1_image/state.h\"\n");
}

TEST(LayerCheck, PassesASoundTreeAndFindsEachPlantedFault) {
    struct Case {
        const char* file;
        const char* text;
        const char* expect;  // part of the message
    } cases[] = {
        {"resident/2_task/up.cpp", "#include \"resident/3_line/line.h\"\n", "of layer 3 from layer 2"},
        {"resident/1_image/up.h", "#include \"resident/2_task/task.h\"\n", "of layer 2 from layer 1"},
        {"resident/3_line/machine.cpp", "#include \"pc98/machine.h\"\n", "outside the resident program"},
        {"resident/3_line/cli.cpp", "#include \"cli/options.h\"\n", "outside the resident program"},
        {"resident/3_line/hosted.cpp", "#include <vector>\n", "<vector>"},
        {"resident/3_line/io.cpp", "#include <cstdio>\n", "<cstdio>"},
        {"resident/loose.cpp", "\n", "not in a layer folder"},
    };
    {
        TempDir dir;
        WriteSoundTree(dir.path());
        EXPECT_TRUE(layers::CheckTree(dir.path()).empty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        WriteSoundTree(dir.path());
        Write(dir.path(), c.file, c.text);
        const auto v = layers::CheckTree(dir.path());
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].file, c.file);
        EXPECT_NE(v[0].what.find(c.expect), std::string::npos) << v[0].what;
    }
}

// The project's own tree: every include of the resident program climbs
// down, and nothing reaches past the seam.
TEST(LayerCheck, TheResidentProgramKeepsItsLayers) {
    for (const auto& v : layers::CheckTree(BKR98_SOURCE_DIR))
        ADD_FAILURE() << v.file << ":" << v.line << ": " << v.what;
}

TEST(LayerCheck, ATreeWithoutLayersDoesNotPass) {
    TempDir dir;
    Write(dir.path(), "kernel/a.cpp", "\n");
    EXPECT_FALSE(layers::CheckTree(dir.path()).empty());
}

// A sound tree of top folders: each includes only folders below it, and
// the seam takes its inline part from an implementation's folder.
void WriteSoundFolders(const std::string& root) {
    Write(root, "platform/cpu.h", "#pragma once\n#include \"platform_inline/cpu.h\"\n");
    Write(root, "realmode/inline/platform_inline/cpu.h", "#include \"realmode/entry_glue.h\"\n");
    Write(root, "realmode/bkr_main.cpp", "#include \"resident/8_program/startup.h\"\n");
    Write(root, "resident/8_program/startup.h", "#include \"platform/cpu.h\"\n#include <cstdint>\n");
    Write(root, "programs/term/term.cpp", "#include \"resident/8_program/startup.h\"\n");
    Write(root, "views/screen.cpp", "#include \"programs/term/term.h\"\n#include \"pc98/memory.h\"\n");
    Write(root, "cli/main.cpp", "#include \"views/screen.h\"\n#include \"cli/options.h\"\n");
    Write(root, "host/cpu.cpp", "#include \"pc98/machine.h\"\n#include \"platform/cpu.h\"\n");
    Write(root, "pc98/machine.h", "#include \"platform/types.h\"\n");
    Write(root, "build/CMakeCache.txt", "\n");
    Write(root, "build/CMakeFiles/id.cpp", "#include \"cli/main.h\"\n");  // a build tree is no folder
}

TEST(FolderCheck, PassesASoundTreeAndFindsEachPlantedFault) {
    struct Case {
        const char* file;
        const char* text;
        const char* expect;  // part of the first message
        const char* cycle;   // the cycle it closes, if any
    } cases[] = {
        {"platform/ports.h", "#include \"realmode/ports_inline.h\"\n", "platform/ may include no other folder",
         "platform/ -> realmode/ -> resident/ -> platform/"},
        {"programs/term/screen.cpp", "#include \"views/screen.h\"\n",
         "programs/ may include only resident/, platform/", "programs/ -> views/ -> programs/"},
        {"pc98/cpu.cpp", "#include \"host/cpu.h\"\n", "pc98/ may include only platform/",
         "host/ -> pc98/ -> host/"},
        {"resident/1_image/tables.h", "#include \"cli/options.h\"\n", "resident/ may include only platform/",
         "cli/ -> views/ -> programs/ -> resident/ -> cli/"},
        {"gadgets/gadget.cpp", "#include \"platform/cpu.h\"\n", "no folder rule", nullptr},
        // A program of the machine is built for real mode too.
        {"programs/term/line.cpp", "#include <string>\n", "includes <string>, which a real-mode build does not have",
         nullptr},
    };
    {
        TempDir dir;
        WriteSoundFolders(dir.path());
        for (const auto& v : layers::CheckFolders(dir.path())) ADD_FAILURE() << v.file << ": " << v.what;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        WriteSoundFolders(dir.path());
        Write(dir.path(), c.file, c.text);
        const auto v = layers::CheckFolders(dir.path());
        ASSERT_EQ(v.size(), c.cycle ? 2u : 1u);
        EXPECT_NE(v[0].what.find(c.expect), std::string::npos) << v[0].what;
        if (c.cycle) {
            EXPECT_NE(v[1].what.find(c.cycle), std::string::npos) << v[1].what;
        }
    }
}

// The rules themselves leave no way round: followed from any folder, they
// never come back to it.
TEST(FolderCheck, TheRulesFormNoCycleAndACycleIsFound) {
    std::vector<std::pair<std::string, std::string>> edges;
    for (const layers::FolderRule& r : layers::kFolderRules) {
        for (const char* to : r.may_include) edges.push_back({r.folder, to});
    }
    EXPECT_TRUE(layers::FindCycle(edges).empty());
    const std::vector<std::string> cycle =
        layers::FindCycle({{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "b"}, {"a", "d"}});
    EXPECT_EQ(cycle, (std::vector<std::string>{"b", "c", "d", "b"}));
}

// The project's own tree: every top folder includes only folders its rule
// names, and none of them comes back round.
TEST(FolderCheck, TheTreeKeepsItsFolderRules) {
    for (const auto& v : layers::CheckFolders(BKR98_SOURCE_DIR))
        ADD_FAILURE() << v.file << ":" << v.line << ": " << v.what;
}

TEST(FolderCheck, ATreeWithoutTheFoldersDoesNotPass) {
    TempDir dir;
    Write(dir.path(), "notes/a.txt", "\n");
    EXPECT_FALSE(layers::CheckFolders(dir.path()).empty());
}

}  // namespace
