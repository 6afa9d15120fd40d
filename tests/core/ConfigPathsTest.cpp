#include "core/ConfigPaths.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

namespace rastolin {
namespace {

struct FolderCase {
    const char* name;
    const char* xdg;
    const char* home;
    const char* folder;
};

class UserConfigFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(UserConfigFolder, FollowsTheXdgRules)
{
    const auto& c = GetParam();
    EXPECT_EQ(userConfigFolder(c.xdg, c.home), c.folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, UserConfigFolder,
                         testing::ValuesIn(std::vector<FolderCase>{
                             {"XdgConfigHome", "/x/conf", "/home/a", "/x/conf/rastolin"},
                             {"HomeWithoutXdg", nullptr, "/home/a", "/home/a/.config/rastolin"},
                             {"EmptyXdgMeansUnset", "", "/home/a", "/home/a/.config/rastolin"},
                             {"RelativeXdgIsIgnored", "conf", "/home/a", "/home/a/.config/rastolin"},
                             {"HomeIsRoot", nullptr, "/", "/.config/rastolin"},
                             {"Neither", nullptr, nullptr, ""},
                             {"EmptyHome", nullptr, "", ""},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExchangeFileLookup, BesideTheProgramFirstThenTheConfigFolder)
{
    test::TempDir dir;
    const std::string program = dir.file("rastolin-convert");
    const std::string conf = dir.file("conf");
    const std::string inConfig = conf + "/rastolin/rastolin-convert.xch";

    // Neither there: the config folder's, which reads as no renames.
    EXPECT_EQ(exchangeFileLookup(program, conf.c_str(), nullptr), inConfig);
    std::filesystem::create_directories(conf + "/rastolin");
    test::writeFile(inConfig, "A=B\n");
    EXPECT_EQ(exchangeFileLookup(program, conf.c_str(), nullptr), inConfig);

    // Anything beside the program wins, even a folder that cannot be read,
    // so that its error is told rather than another file used.
    std::filesystem::create_directory(dir.file("rastolin-convert.xch"));
    EXPECT_EQ(exchangeFileLookup(program, conf.c_str(), nullptr), dir.file("rastolin-convert.xch"));

    // Without a config folder only the file beside the program is left.
    EXPECT_EQ(exchangeFileLookup(dir.file("other"), nullptr, nullptr), dir.file("other.xch"));
}

} // namespace
} // namespace rastolin
