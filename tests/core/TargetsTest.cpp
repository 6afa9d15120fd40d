#include "core/Targets.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace rastolin;
using test::TempDir;
using test::writeFile;

namespace {

struct SameFileCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

// Both names relative to a folder holding report.lst, other.lst with the same
// bytes, hard.lst (a hard link to report.lst), soft.lst (a symbolic link to
// it), the folder sub and linked (a symbolic link to sub).
const SameFileCase kSameFileCases[] = {
    {"OneExistingFile", "report.lst", "report.lst", true},
    {"HardLink", "report.lst", "hard.lst", true},
    {"SymbolicLink", "soft.lst", "report.lst", true},
    {"NewFileThroughDotDot", "sub/../new.txt", "new.txt", true},
    {"NewFileThroughLinkedFolder", "linked/new.txt", "sub/new.txt", true},
    {"FilesWithTheSameBytes", "report.lst", "other.lst", false},
    {"NewFileBesideAnExistingOne", "new.txt", "report.lst", false},
    {"TwoNewFiles", "new.txt", "new.sql", false},
    {"NewFileOfTheSameNameInAnotherFolder", "sub/new.txt", "new.txt", false},
};

class SameFile : public testing::TestWithParam<SameFileCase> {};

} // namespace

TEST_P(SameFile, TellsOneFileFromTwo)
{
    TempDir dir;
    writeFile(dir.file("report.lst"), "A;1\r\n");
    writeFile(dir.file("other.lst"), "A;1\r\n");
    ASSERT_EQ(::link(dir.file("report.lst").c_str(), dir.file("hard.lst").c_str()), 0);
    ASSERT_EQ(::symlink("report.lst", dir.file("soft.lst").c_str()), 0);
    std::filesystem::create_directory(dir.file("sub"));
    ASSERT_EQ(::symlink("sub", dir.file("linked").c_str()), 0);

    const SameFileCase& c = GetParam();
    EXPECT_EQ(sameFile(dir.file(c.a), dir.file(c.b)), c.same);
    EXPECT_EQ(sameFile(dir.file(c.b), dir.file(c.a)), c.same);
}

INSTANTIATE_TEST_SUITE_P(Targets, SameFile, testing::ValuesIn(kSameFileCases),
                         [](const auto& info) { return std::string(info.param.name); });
