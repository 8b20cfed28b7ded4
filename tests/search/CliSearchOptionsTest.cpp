// trelvin-cli's search and detect command lines, in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace trelvin::cli {
namespace {

// The protocol option goes before the command, and y64 stands for protocol 2; the same CliOptions
// object is parsed into several times in a row.
TEST(CliSearchOptions, SearchAndDetectTakeNoArgumentsAndAllRatesIsAFlag) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(ParseCliOptions({"search"}, o, error)) << error;
    EXPECT_EQ(o.command, Command::kSearch);
    EXPECT_FALSE(o.allRates);
    ASSERT_TRUE(ParseCliOptions({"-p", "y64", "search", "--all-rates"}, o, error)) << error;
    EXPECT_EQ(o.command, Command::kSearch);
    EXPECT_TRUE(o.allRates);
    EXPECT_EQ(o.protocol, 2);
    ASSERT_TRUE(ParseCliOptions({"detect", "--json"}, o, error)) << error;
    EXPECT_EQ(o.command, Command::kDetect);
    EXPECT_TRUE(o.json);

    // A fresh CliOptions for each refused line: a positional argument, and a value given to the
    // --all-rates flag.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"search", "125k"}, std::vector<std::string>{"detect", "now"},
          std::vector<std::string>{"search", "--all-rates=no"}}) {
        CliOptions refused;
        EXPECT_FALSE(ParseCliOptions(args, refused, error)) << args[1];
    }
    // The usage text must list the new flag and the detect command.
    EXPECT_NE(CliUsage().find("--all-rates"), std::string::npos);
    EXPECT_NE(CliUsage().find("  detect "), std::string::npos);
}

}  // namespace
}  // namespace trelvin::cli
