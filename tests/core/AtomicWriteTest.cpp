#include "core/AtomicWrite.h"
#include "core/Errors.h"
#include "TestUtil.h"

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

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
    void TearDown() override
    {
        faults::failWritesAfter(std::nullopt);
        faults::useNamedTemporaries(false);
        faults::onCommitStep(nullptr);
        faults::failBackgroundSyncs(std::nullopt);
        faults::refuseSinkThreads(false);
        faults::onFolderSync(nullptr);
    }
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
    for (const bool named : {false, true})
    for (const std::uint64_t failAt : {0ull, 10ull, 999'999ull, 1'048'576ull, 2'000'000ull, 2'999'999ull}) {
        faults::useNamedTemporaries(named);
        writeFile(dir.file("a.txt"), "old a");
        writeFile(dir.file("a.sql"), "old sql");
        faults::failWritesAfter(failAt);
        EXPECT_THROW(writeFilesAtomically({fileOf(dir.file("a.txt"), chunk, 2000),
                                           fileOf(dir.file("a.sql"), chunk, 1000)}),
                     WriteError)
            << failAt << " named " << named;
        faults::failWritesAfter(std::nullopt);
        EXPECT_EQ(readFile(dir.file("a.txt")), "old a") << failAt;
        EXPECT_EQ(readFile(dir.file("a.sql")), "old sql") << failAt;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt"})) << failAt;
    }
}

// A large file is synced while it is still being written; a disk error met
// there is not lost, although the file's own fsync at the end would no longer
// report it.
TEST_F(AtomicWrite, ErrorOfASyncWhileWritingFailsTheCommit)
{
    writeFile(dir.file("a.txt"), "old a");
    faults::failBackgroundSyncs(EIO);
    try {
        writeFilesAtomically({fileOf(dir.file("a.txt"), std::string(1 << 20, 'x'), 40)});
        FAIL();
    } catch (const WriteError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.file("a.txt")), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Ein-/Ausgabefehler"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(dir.file("a.txt")), "old a");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.txt"}));
}

// Without threads to write and sync beside the work, a large file is written
// where it is made, all of it.
TEST_F(AtomicWrite, LargeFileWithoutThreadsIsWrittenWhole)
{
    faults::refuseSinkThreads(true);
    std::string chunk(1 << 20, 'x');
    chunk.back() = '\n';
    // A few buffers' worth: reading back more would leave the test process
    // a heap that the address-space limit of a later test counts.
    writeFilesAtomically({fileOf(dir.file("a.txt"), chunk, 3)});
    const std::string got = readFile(dir.file("a.txt"));
    ASSERT_EQ(got.size(), chunk.size() * 3);
    EXPECT_EQ(got.substr(got.size() - chunk.size()), chunk);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.txt"}));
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

// A link is written through: the file it points to gets the new text and the
// link stays a link, also when the file is not there yet.
TEST_F(AtomicWrite, SymbolicLinkTargetIsWrittenThrough)
{
    std::filesystem::create_directory(dir.file("real"));
    writeFile(dir.file("real/a.txt"), "old a");
    std::filesystem::create_symlink("real/a.txt", dir.file("a.txt"));
    std::filesystem::create_symlink("real/new.sql", dir.file("a.sql"));
    writeFilesAtomically({fileOf(dir.file("a.txt"), "new a"), fileOf(dir.file("a.sql"), "new sql")});
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("a.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("a.sql")));
    EXPECT_EQ(readFile(dir.file("real/a.txt")), "new a");
    EXPECT_EQ(readFile(dir.file("real/new.sql")), "new sql");

    std::filesystem::create_symlink("loop", dir.file("loop"));
    try {
        writeFilesAtomically({fileOf(dir.file("loop"), "x")});
        FAIL();
    } catch (const WriteError& e) {
        EXPECT_NE(std::string(e.what()).find("symbolische Verknüpfungen"), std::string::npos) << e.what();
    }
}

struct Refusal {
    const char* name;
    std::function<void(const std::string& dir, const std::string& target)> setup;
    std::string message;
    bool needsRoot;
};

class RefusedTarget : public testing::TestWithParam<Refusal> {};

// Refused before anything is written, for root too: the other file of the
// pair stays as it was.
TEST_P(RefusedTarget, IsLeftAloneWithAMessage)
{
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    TempDir dir;
    const auto target = dir.file("a.txt");
    writeFile(target, "old a");
    writeFile(dir.file("a.sql"), "old sql");
    GetParam().setup(dir.path().string(), target);
    try {
        writeFilesAtomically({fileOf(dir.file("a.sql"), "new sql"), fileOf(target, "new a")});
        FAIL();
    } catch (const WriteError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(dir.file("a.sql")), "old sql");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedTarget,
    testing::Values(
        Refusal{"ReadOnlyMode", [](auto&, auto& t) { ::chmod(t.c_str(), 0444); }, "die Datei ist schreibgeschützt",
                false},
        Refusal{"OtherOwnerInStickyFolder",
                [](auto& d, auto& t) {
                    ::chmod(d.c_str(), 01777);
                    ASSERT_EQ(::chown(t.c_str(), 4242, 4242), 0);
                    ::chmod(t.c_str(), 0666);
                },
                "gehört einem anderen Benutzer", true},
        Refusal{"Fifo",
                [](auto&, auto& t) {
                    std::filesystem::remove(t);
                    ::mkfifo(t.c_str(), 0666);
                },
                "keine gewöhnliche Datei", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicWrite, RemoveAtCommitGoesWithTheOtherFiles)
{
    writeFile(dir.file("a.txt"), "old a");
    writeFile(dir.file("a.sql"), "old sql");
    {
        StagedFiles set;
        set.add(dir.file("a.txt"), "Die Ergebnisdatei").write("new a");
        set.removeAtCommit(dir.file("a.sql"), "Das SQL-Skript");
        set.removeAtCommit(dir.file("never.sql"));
        EXPECT_EQ(readFile(dir.file("a.sql")), "old sql"); // not before the commit
        set.commit();
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(readFile(dir.file("a.txt")), "new a");

    // A set that fails keeps the file it would have removed.
    writeFile(dir.file("a.sql"), "old sql");
    faults::failWritesAfter(2);
    EXPECT_THROW(
        {
            StagedFiles set;
            set.removeAtCommit(dir.file("a.sql"));
            set.add(dir.file("a.txt"), "Die Ergebnisdatei").write("newer a");
            set.commit();
        },
        WriteError);
    EXPECT_EQ(readFile(dir.file("a.sql")), "old sql");
    EXPECT_EQ(readFile(dir.file("a.txt")), "new a");
}

// The second target turns into a folder between the renames: the first is
// put back, so the pair stays old.
TEST_F(AtomicWrite, RenameFailingMidCommitPutsTheFirstFileBack)
{
    for (const bool named : {false, true}) {
        faults::useNamedTemporaries(named);
        writeFile(dir.file("a.txt"), "old a");
        std::filesystem::remove_all(dir.file("a.sql"));
        writeFile(dir.file("a.sql"), "old sql");
        faults::onCommitStep([&](std::size_t done) {
            if (done == 1) {
                std::filesystem::rename(dir.file("a.sql"), dir.file("keep.sql"));
                std::filesystem::create_directory(dir.file("a.sql"));
                writeFile(dir.file("a.sql/x"), "x");
            }
        });
        try {
            writeFilesAtomically({fileOf(dir.file("a.txt"), "new a"), fileOf(dir.file("a.sql"), "new sql")});
            FAIL();
        } catch (const WriteError& e) {
            EXPECT_NE(std::string(e.what()).find("a.sql"), std::string::npos) << e.what();
        }
        faults::onCommitStep(nullptr);
        EXPECT_EQ(readFile(dir.file("a.txt")), "old a");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt", "keep.sql"}));
        std::filesystem::remove(dir.file("keep.sql"));
    }
}

// A process killed between the two renames leaves the new first file beside
// the old second one, and a journal: the next set written into the folder
// completes that commit before anything else.
TEST_F(AtomicWrite, CommitCutBetweenRenamesIsCompletedByTheNextWriter)
{
    for (const bool named : {false, true}) {
        writeFile(dir.file("a.txt"), "old a");
        writeFile(dir.file("a.sql"), "old sql");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            faults::useNamedTemporaries(named);
            faults::onCommitStep([](std::size_t done) {
                if (done == 1)
                    ::raise(SIGKILL);
            });
            writeFilesAtomically({fileOf(dir.file("a.txt"), "new a"), fileOf(dir.file("a.sql"), "new sql")});
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(readFile(dir.file("a.txt")), "new a");
        EXPECT_EQ(readFile(dir.file("a.sql")), "old sql");
        EXPECT_TRUE(std::filesystem::exists(dir.file(".rastolin-journal")));

        writeFilesAtomically({fileOf(dir.file("other.txt"), "o")});
        EXPECT_EQ(readFile(dir.file("a.txt")), "new a");
        EXPECT_EQ(readFile(dir.file("a.sql")), "new sql");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt", "other.txt"})) << named;
        std::filesystem::remove(dir.file("other.txt"));
    }
}

// Leftovers of a killed process go with the next write into the folder; a
// temporary file a running job holds (locked) stays.
TEST_F(AtomicWrite, NextWriterRemovesLeftoversButNotLiveFiles)
{
    writeFile(dir.file(".rastolin-AbC123"), "left over");
    writeFile(dir.file(".rastolin-live01"), "in use");
    writeFile(dir.file(".rastolin-notours"), "other name");
    const int live = ::open(dir.file(".rastolin-live01").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    writeFilesAtomically({fileOf(dir.file("a.txt"), "a")});
    ::close(live);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{".rastolin-live01", ".rastolin-notours", "a.txt"}));
}

// The order that makes a commit last through a power cut: the journal's name
// is synced before the first rename, the renames after the last.
TEST_F(AtomicWrite, CommitSyncsTheFolderAroundItsRenames)
{
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    std::vector<std::string> events;
    faults::onFolderSync([&](const std::string& d) { events.push_back(d == folder ? "sync" : "sync " + d); });
    faults::onCommitStep([&](std::size_t done) { events.push_back("rename " + std::to_string(done)); });

    writeFilesAtomically({fileOf(dir.file("a.txt"), "a"), fileOf(dir.file("a.sql"), "sql")});
    EXPECT_EQ(events, (std::vector<std::string>{"sync", "rename 1", "rename 2", "sync"}));

    events.clear();
    writeFilesAtomically({fileOf(dir.file("a.txt"), "single")});
    EXPECT_EQ(events, (std::vector<std::string>{"rename 1", "sync"}));
}

// A folder that may be written but not read (mode 0333) still has a lock, so
// two jobs there take turns; the lock leaves nothing behind. Root reads every
// folder, so the locks are taken as another user.
TEST(FolderLock, HoldsInAFolderThatCannotBeRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    TempDir top;
    const std::string folder = top.file("w");
    ASSERT_EQ(::mkdir(folder.c_str(), 0333), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);
    ASSERT_EQ(::chmod(top.path().c_str(), 0711), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        std::atomic<bool> second{false};
        std::thread other;
        {
            journal::FolderLock first(folder);
            if (first.error())
                ::_exit(3);
            other = std::thread([&] {
                journal::FolderLock lock(folder);
                second = !lock.error();
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (second)
                ::_exit(4); // both held the folder at once
        }
        other.join();
        ::_exit(second ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::chmod(folder.c_str(), 0700);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

namespace {

// A set of a.txt and a.sql whose commit runs transaction alongside.
void commitWith(const TempDir& dir, const std::string& a, const std::function<void()>& transaction,
                bool outlivesUs = false)
{
    StagedFiles set;
    set.add(dir.file("a.txt"), "Die Datei").write(a);
    set.add(dir.file("a.sql"), "Die Datei").write(a + " sql");
    set.commitAlongside({.transaction = transaction, .outlivesUs = outlivesUs});
    set.commit();
}

} // namespace

// Another transaction (a database's) commits once the files are in place:
// when it fails they go back, so both sides stay old; it runs even for a
// single file and for a set with nothing to put in place.
TEST_F(AtomicWrite, ATransactionAlongsideStandsOrFallsWithTheFiles)
{
    writeFile(dir.file("a.txt"), "old");
    writeFile(dir.file("a.sql"), "old sql");
    std::vector<std::string> seen;
    // A server's refused COMMIT turns the journal back before the files go.
    for (const bool outlivesUs : {false, true}) {
        try {
            commitWith(
                dir, "new",
                [&] {
                    seen.push_back(readFile(dir.file("a.txt")) + "|" + readFile(dir.file("a.sql")));
                    throw Error("refused");
                },
                outlivesUs);
            FAIL() << "the transaction's failure did not come through";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "refused");
        }
        EXPECT_EQ(readFile(dir.file("a.txt")), "old");
        EXPECT_EQ(readFile(dir.file("a.sql")), "old sql");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt"}));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"new|new sql", "new|new sql"}));

    commitWith(dir, "new", [&] { seen.push_back("committed"); });
    EXPECT_EQ(readFile(dir.file("a.txt")), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt"}));

    StagedFiles single;
    single.add(dir.file("a.txt"), "Die Datei").write("single");
    single.commitAlongside({.transaction = [] { throw Error("refused"); }});
    EXPECT_THROW(single.commit(), Error);
    EXPECT_EQ(readFile(dir.file("a.txt")), "new");

    StagedFiles none;
    none.commitAlongside({.transaction = [&] { seen.push_back("alone"); }});
    none.commit();
    EXPECT_EQ(seen, (std::vector<std::string>{"new|new sql", "new|new sql", "committed", "alone"}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt"}));
}

// A process killed after the renames leaves a journal that the next set
// written into the folder follows: the old files come back where the
// transaction alongside had not begun, or where it runs in this process (a
// commit cut short is rolled back); the new files stay where it had begun
// and is carried out without this process (a server runs a COMMIT it was
// sent).
TEST_F(AtomicWrite, AKilledCommitIsFinishedByTheNextWriterAsTheTransactionAlongsideEnds)
{
    struct Kill {
        const char* when;
        bool inTransaction, outlivesUs;
        std::string left;
    };
    for (const Kill& k : {Kill{"after the renames", false, true, "old"}, Kill{"in a server's commit", true, true, "new"},
                          Kill{"in a commit of this process", true, false, "old"}}) {
        SCOPED_TRACE(k.when);
        for (const auto& e : dir.entries())
            std::filesystem::remove(dir.file(e));
        writeFile(dir.file("a.txt"), "old");
        writeFile(dir.file("a.sql"), "old sql");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!k.inTransaction)
                faults::onCommitStep([](std::size_t done) {
                    if (done == 2)
                        ::raise(SIGKILL);
                });
            commitWith(dir, "new", [] { ::raise(SIGKILL); }, k.outlivesUs);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(readFile(dir.file("a.txt")), "new");
        EXPECT_TRUE(std::filesystem::exists(dir.file(".rastolin-journal")));

        writeFilesAtomically({fileOf(dir.file("other.txt"), "o")});
        EXPECT_EQ(readFile(dir.file("a.txt")), k.left);
        EXPECT_EQ(readFile(dir.file("a.sql")), k.left + " sql");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.sql", "a.txt", "other.txt"}));
    }
}

// A file that must be new, made by another process while the set was
// written, stays as that process left it, and the commit fails saying why.
TEST_F(AtomicWrite, AFileThatMustBeNewIsNotReplaced)
{
    StagedFiles set;
    const std::string temp = set.addNew(dir.file("neu.db"), "Die Datenbank");
    writeFile(temp, "mine");
    writeFile(dir.file("neu.db"), "theirs");
    try {
        set.commit();
        FAIL() << "replaced a file made meanwhile";
    } catch (const WriteError& e) {
        EXPECT_NE(std::string(e.what()).find("ein anderes Programm hat sie angelegt, während dieser Job lief"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(readFile(dir.file("neu.db")), "theirs");
}
