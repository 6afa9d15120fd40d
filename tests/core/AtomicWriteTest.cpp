#include "core/AtomicWrite.h"
#include "core/Errors.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace rastolin;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace {

OutputFile fileOf(const std::string& path, std::string bytes, std::size_t repeat = 1)
{
    return {path, "Die Datei", [bytes, repeat](OutputSink& s) {
                for (std::size_t i = 0; i < repeat; ++i)
                    s.write(bytes);
            }};
}

class AtomicWrite : public testing::Test {
protected:
    void TearDown() override { faults::failWritesAfter(std::nullopt); }
    TempDir dir;
};

} // namespace

TEST_F(AtomicWrite, ReplacesBothFilesAndLeavesNothingElse)
{
    writeFile(dir.file("a.txt"), "old a");
    writeFile(dir.file("a.sql"), "old sql");
    writeFilesAtomically({fileOf(dir.file("a.txt"), "new a"), fileOf(dir.file("a.sql"), "new sql")});
    EXPECT_EQ(readFile(dir.file("a.txt")), "new a");
    EXPECT_EQ(readFile(dir.file("a.sql")), "new sql");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt"}));
}

TEST_F(AtomicWrite, MissingFolderIsAnErrorNamingTheFile)
{
    const auto target = dir.file("nope/a.txt");
    try {
        writeFilesAtomically({fileOf(target, "x")});
        FAIL();
    } catch (const WriteError& e) {
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("nicht gefunden"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(AtomicWrite, TargetThatIsAFolderStaysAndTheOtherFileToo)
{
    std::filesystem::create_directory(dir.file("a.sql"));
    writeFile(dir.file("a.txt"), "old a");
    EXPECT_THROW(writeFilesAtomically({fileOf(dir.file("a.txt"), "new a"), fileOf(dir.file("a.sql"), "s")}),
                 WriteError);
    EXPECT_EQ(readFile(dir.file("a.txt")), "old a");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a.sql")));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt"}));
}

// A disk that fills up in the first file, at a buffer boundary, or in the
// second file: in every case both old files stay as they were.
TEST_F(AtomicWrite, FailureMidWriteKeepsThePairAsItWas)
{
    const std::string chunk(1000, 'x');
    for (const std::uint64_t failAt : {0ull, 10ull, 999'999ull, 1'048'576ull, 2'000'000ull, 2'999'999ull}) {
        writeFile(dir.file("a.txt"), "old a");
        writeFile(dir.file("a.sql"), "old sql");
        faults::failWritesAfter(failAt);
        EXPECT_THROW(writeFilesAtomically({fileOf(dir.file("a.txt"), chunk, 2000),
                                           fileOf(dir.file("a.sql"), chunk, 1000)}),
                     WriteError)
            << failAt;
        faults::failWritesAfter(std::nullopt);
        EXPECT_EQ(readFile(dir.file("a.txt")), "old a") << failAt;
        EXPECT_EQ(readFile(dir.file("a.sql")), "old sql") << failAt;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt"})) << failAt;
    }
}

TEST_F(AtomicWrite, NewFileGetsOrdinaryPermissionsAndOldFileKeepsItsOwn)
{
    writeFilesAtomically({fileOf(dir.file("n.txt"), "x")});
    const auto perms = std::filesystem::status(dir.file("n.txt")).permissions();
    EXPECT_NE(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);

    writeFile(dir.file("o.txt"), "x");
    std::filesystem::permissions(dir.file("o.txt"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    writeFilesAtomically({fileOf(dir.file("o.txt"), "y")});
    EXPECT_EQ(std::filesystem::status(dir.file("o.txt")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
