// bkr98's command line: values in either form, and one clear message for
// each kind of mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"

namespace {

std::optional<cli::Options> Parse(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "bkr98");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::string command;
    return cli::ParseOptions(static_cast<int>(argv.size()), argv.data(), error, command);
}

TEST(Options, ValuesInBothFormsAndOperandsInOrder) {
    std::string error;
    auto o = Parse({"receive", "--speed=9600", "z", "-q", "--line", "exec:sz -b a", "--limit", "90s",
                    "-v", "--disk-free", "1000", "--screen", "s.png", "--cpu", "286"},
                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->command, "receive");
    EXPECT_EQ(o->operands, std::vector<std::string>{"z"});
    EXPECT_EQ(o->speed, 9600u);
    EXPECT_EQ(o->line, "exec:sz -b a");
    EXPECT_DOUBLE_EQ(*o->limit_seconds, 90.0);
    EXPECT_TRUE(o->quiet);
    EXPECT_TRUE(o->verbose);
    EXPECT_EQ(*o->disk_free, 1000u);
    EXPECT_EQ(*o->screen, "s.png");
    EXPECT_EQ(o->cpu, pc98::x86::Processor::I286);
    EXPECT_EQ(o->dir, "./downloads") << "defaults stay";

    auto before = Parse({"--line", "exec:sz a", "-q", "receive", "z"}, error);
    ASSERT_TRUE(before) << error;
    EXPECT_EQ(before->command, "receive") << "an option's value is no command";
    EXPECT_EQ(before->operands, std::vector<std::string>{"z"});

    auto s = Parse({"script", "-"}, error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->operands, std::vector<std::string>{"-"}) << "- is standard input, not an option";
}

TEST(Options, EachMistakeGivesOneLineNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"receive", "--speed"}, "--speed needs a value (BPS)"},
        {{"receive", "--speed", "12"}, "--speed: bits per second, 50 to 1000000"},
        {{"term", "--cpu", "486"}, "--cpu: 8086, v30, 286 or 386"},
        {{"receive", "--channel=3"}, "--channel: 0, 1 or 2"},
        {{"receive", "--limit", "soon"}, "--limit: a duration such as 90s or 10m"},
        {{"receive", "--pace", "0"}, "--pace: a multiple of the wall clock, above 0 and at most 1000"},
        {{"receive", "--trace=yes"}, "--trace takes no value"},
        {{"receive", "--frobnicate"}, "unknown option --frobnicate"},
        {{"receive", "--dir="}, "--dir: a folder"},
        // Each command takes its own options; the command may come after them.
        {{"term", "--stall", "1m"}, "term takes no --stall"},
        {{"--write-protect", "term"}, "term takes no --write-protect"},
        {{"qvsend", "--line", "exec:true", "f"}, "qvsend takes no --line"},
        {{"--speed", "9600"}, "--speed belongs to a command"},
        {{"--speed", "9600", "kermit"}, "unknown command kermit"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.args, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
