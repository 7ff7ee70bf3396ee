// The layering check: on a small tree of layer folders, with one fault
// planted at a time, and on the project's own tree.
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
        {"resident/3_line/app.cpp", "#include \"app/options.h\"\n", "outside the resident program"},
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

}  // namespace
