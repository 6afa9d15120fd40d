// The converter under faults a careful operator meets: a signal in the middle
// of writing, a file-size limit, two jobs into one folder, a kill between the
// renames. Each case runs the converter in a child process, so it may die.
#include "cli/Convert.h"
#include "core/AtomicWrite.h"
#include "core/ReportFile.h"
#include "core/Signals.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <sstream>
#include <thread>

using namespace rastolin;
using test::readFile;
using test::writeFile;

namespace {

std::string reportOf(const std::string& name, int rows)
{
    std::string r = "ANFANG\r\nKONTO NAME\r\n";
    for (int i = 0; i < rows; ++i)
        r += std::to_string(10000 + i) + " " + name + "\r\n";
    return r + "ENDE\r\n";
}

std::vector<std::string> leftovers(const std::string& dir)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind(".rastolin-", 0) == 0)
            found.push_back(e.path().filename().string());
    return found;
}

// Runs body in a child process and returns its wait status.
int inChild(const std::function<int()>& body)
{
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

int convert(const std::vector<std::string>& args, std::string* message = nullptr)
{
    std::vector<std::string> all{"rastolin-convert", "--no-xch", "-q"};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out, err;
    const int status = convertCommand(all, out, err);
    if (message)
        *message = err.str();
    return status;
}

struct Kill {
    const char* name;
    int signal;
    bool named;           // temporaries with names, as where the file system has no unnamed ones
    std::uint64_t atByte; // of all temporary files together
};

void PrintTo(const Kill& k, std::ostream* os) { *os << k.name; }

class KilledWhileWriting : public testing::TestWithParam<Kill> {};

} // namespace

// The earlier pair stays whole; nothing is left beside it, except after a
// kill -9 of named temporaries, which the next run in the folder removes.
TEST_P(KilledWhileWriting, LeavesTheOldPairAndNoTemporaryFiles)
{
    const Kill& k = GetParam();
    test::TempDir tmp;
    const auto dir = tmp.path().string();
    writeFile(tmp.file("r.lst"), reportOf("Meier", 40000));
    writeFile(tmp.file("r_lst.txt"), "earlier result\r\n");
    writeFile(tmp.file("r_lst.sql"), "earlier script\r\n");

    const int status = inChild([&] {
        installSignalCleanup();
        faults::useNamedTemporaries(k.named);
        faults::setSinkBufferSize(4096);
        faults::onWrite([&](std::uint64_t total) {
            // To the process, as from outside: any of its threads may take it.
            if (total >= k.atByte)
                ::kill(::getpid(), k.signal);
        });
        convert({tmp.file("r.lst")});
        return 99;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    EXPECT_EQ(WTERMSIG(status), k.signal);
    EXPECT_EQ(readFile(tmp.file("r_lst.txt")), "earlier result\r\n");
    EXPECT_EQ(readFile(tmp.file("r_lst.sql")), "earlier script\r\n");

    if (k.named && k.signal == SIGKILL) {
        EXPECT_FALSE(leftovers(dir).empty());
        ASSERT_EQ(convert({tmp.file("r.lst")}), kExitOk);
        EXPECT_NE(readFile(tmp.file("r_lst.sql")), "earlier script\r\n");
    }
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledWhileWriting,
                         testing::Values(Kill{"IntAtFirstByte", SIGINT, false, 1},
                                         Kill{"IntInResult", SIGINT, false, 200'000},
                                         Kill{"IntInResultNamed", SIGINT, true, 200'000},
                                         Kill{"TermInScriptNamed", SIGTERM, true, 1'500'000},
                                         Kill{"HupInScriptNamed", SIGHUP, true, 1'500'000},
                                         Kill{"KillInScript", SIGKILL, false, 1'500'000},
                                         Kill{"KillInResultNamed", SIGKILL, true, 200'000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal that arrives between the renames waits for the commit: the new
// pair is whole, nothing is left beside it, and then the process ends as the
// signal would have ended it.
TEST(Signals, ArrivingInTheCommitWaitsForIt)
{
    test::TempDir tmp;
    writeFile(tmp.file("r_lst.txt"), "earlier result\r\n");
    writeFile(tmp.file("r_lst.sql"), "earlier script\r\n");
    static std::atomic<bool> held{false};
    for (const auto& [sig, name] : {std::pair{SIGINT, "Meier"}, {SIGTERM, "Huber"}, {SIGHUP, "Kraus"}}) {
        writeFile(tmp.file("r.lst"), reportOf(name, 100));
        const int status = inChild([&] {
            installSignalCleanup();
            faults::onSignalHeld([](int) { held = true; });
            faults::onCommitStep([&](std::size_t done) {
                if (done != 1)
                    return;
                ::kill(::getpid(), sig);
                while (!held)
                    std::this_thread::yield();
            });
            convert({tmp.file("r.lst")});
            return 99;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_NE(readFile(tmp.file("r_lst.txt")).find(name), std::string::npos);
        EXPECT_NE(readFile(tmp.file("r_lst.sql")).find(name), std::string::npos);
        EXPECT_EQ(leftovers(tmp.path().string()), std::vector<std::string>{});
    }
}

// A database the job was to create is not there after a kill, with or
// without a chance to clean up; a TERM also leaves no temporary file.
TEST(Signals, KilledLoadLeavesNoNewDatabase)
{
    test::TempDir tmp;
    writeFile(tmp.file("r.lst"), reportOf("Meier", 40000));
    for (const int sig : {SIGKILL, SIGTERM}) {
        const int status = inChild([&] {
            installSignalCleanup();
            faults::setSinkBufferSize(4096);
            faults::onWrite([&](std::uint64_t total) {
                if (total >= 200'000)
                    ::kill(::getpid(), sig);
            });
            convert({"--sqlite", tmp.file("neu.db"), tmp.file("r.lst")});
            return 99;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        EXPECT_FALSE(std::filesystem::exists(tmp.file("neu.db"))) << sig;
        EXPECT_FALSE(std::filesystem::exists(tmp.file("neu.db-journal"))) << sig;
        if (sig != SIGKILL) {
            EXPECT_EQ(leftovers(tmp.path().string()), std::vector<std::string>{});
        }
    }
}

// ulimit -f: the write fails with a German message instead of a kill.
TEST(Faults, FileSizeLimitIsAMessageNotAKill)
{
    test::TempDir tmp;
    writeFile(tmp.file("r.lst"), reportOf("Meier", 20000));
    writeFile(tmp.file("r_lst.txt"), "earlier result\r\n");
    writeFile(tmp.file("r_lst.sql"), "earlier script\r\n");
    const int status = inChild([&] {
        installSignalCleanup();
        struct rlimit old {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        small.rlim_cur = 100'000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string message;
        const int code = convert({tmp.file("r.lst")}, &message);
        ::setrlimit(RLIMIT_FSIZE, &old);
        writeFile(tmp.file("message"), message);
        return code;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kExitFailed);
    EXPECT_NE(readFile(tmp.file("message")).find("Datei zu groß"), std::string::npos) << readFile(tmp.file("message"));
    EXPECT_EQ(readFile(tmp.file("r_lst.txt")), "earlier result\r\n");
    EXPECT_EQ(readFile(tmp.file("r_lst.sql")), "earlier script\r\n");
    EXPECT_EQ(leftovers(tmp.path().string()), std::vector<std::string>{});
}

// Two jobs write the same pair at once, timed so that the whole commit of the
// second would fall between the two renames of the first: the folder lock
// makes the second wait, so every round ends with the pair of one run.
TEST(Faults, TwoJobsIntoOneFolderLeaveAPairFromOneRun)
{
    test::TempDir tmp;
    writeFile(tmp.file("a.lst"), reportOf("Meier", 50));
    writeFile(tmp.file("b.lst"), reportOf("Huber", 50));
    const auto result = tmp.file("out.txt"), script = tmp.file("out.sql");
    auto waitFor = [&](const char* name) {
        for (int i = 0; i < 5000 && !std::filesystem::exists(tmp.file(name)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    for (int round = 0; round < 10; ++round) {
        std::filesystem::remove(tmp.file("b-writes"));
        std::filesystem::remove(tmp.file("a-pauses"));
        std::vector<pid_t> jobs;
        for (const bool first : {true, false}) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                bool once = false;
                if (first) {
                    faults::onWrite([&](std::uint64_t) {
                        if (!std::exchange(once, true))
                            waitFor("b-writes");
                    });
                    faults::onCommitStep([&](std::size_t done) {
                        if (done == 1) {
                            writeFile(tmp.file("a-pauses"), "");
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        }
                    });
                } else {
                    faults::onWrite([&](std::uint64_t) {
                        if (!std::exchange(once, true)) {
                            writeFile(tmp.file("b-writes"), "");
                            waitFor("a-pauses");
                        }
                    });
                }
                ::_exit(convert({"-o", result, tmp.file(first ? "a.lst" : "b.lst")}));
            }
            jobs.push_back(pid);
        }
        for (const pid_t pid : jobs) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk) << status;
        }
        const bool resultFromA = readFile(result).find("Meier") != std::string::npos;
        const bool scriptFromA = readFile(script).find("Meier") != std::string::npos;
        ASSERT_EQ(resultFromA, scriptFromA) << "round " << round;
        ASSERT_EQ(leftovers(tmp.path().string()), std::vector<std::string>{}) << "round " << round;
    }
}

// kill -9 between the renames leaves a new result beside the old script; the
// next run into that folder, whatever it converts, completes that pair first.
TEST(Faults, KillBetweenTheRenamesIsRepairedByTheNextRun)
{
    test::TempDir tmp;
    writeFile(tmp.file("r.lst"), reportOf("Meier", 20));
    writeFile(tmp.file("s.lst"), reportOf("Huber", 20));
    writeFile(tmp.file("r_lst.txt"), "earlier result\r\n");
    writeFile(tmp.file("r_lst.sql"), "earlier script\r\n");
    const int status = inChild([&] {
        faults::onCommitStep([](std::size_t done) {
            if (done == 1)
                ::raise(SIGKILL);
        });
        return convert({tmp.file("r.lst")});
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_NE(readFile(tmp.file("r_lst.txt")), "earlier result\r\n");
    ASSERT_EQ(readFile(tmp.file("r_lst.sql")), "earlier script\r\n");

    ASSERT_EQ(convert({tmp.file("s.lst")}), kExitOk);
    EXPECT_NE(readFile(tmp.file("r_lst.txt")).find("Meier"), std::string::npos);
    EXPECT_NE(readFile(tmp.file("r_lst.sql")).find("Meier"), std::string::npos);
    EXPECT_EQ(leftovers(tmp.path().string()), std::vector<std::string>{});
}

// With --types the report is read twice, and the first reading decides which
// values stand bare in SQL. A report replaced or written on while the job
// runs (a monthly job still writing it) stops the job before anything is
// written or loaded, whatever the second reading would have met.
TEST(Faults, ReportThatChangesBetweenThePassesStopsTheJob)
{
    // Longer than the report it replaces, so that no reader sees it shrink.
    const std::string injected =
        "ANFANG\r\nKONTO NAME\r\n1 a\r\n2);DROP TABLE canary;-- x\r\n3);DROP TABLE canary;-- y\r\nENDE\r\n";
    struct Change {
        const char* name;
        std::function<void(const std::string& report, const std::string& other)> change;
    };
    const Change changes[] = {
        {"ReplacedByARename",
         [&](const std::string& report, const std::string& other) {
             writeFile(other, injected);
             std::filesystem::rename(other, report);
         }},
        {"LinesAppended",
         [&](const std::string& report, const std::string&) {
             std::ofstream(report, std::ios::app | std::ios::binary) << "3);DROP TABLE canary;-- y\r\nENDE\r\n";
         }},
        {"RewrittenInPlace", [&](const std::string& report, const std::string&) { writeFile(report, injected); }},
    };
    for (const Change& c : changes) {
        for (const int load : {0, 1, 2}) {
            test::TempDir tmp;
            writeFile(tmp.file("r.lst"), reportOf("Meier", 3));
            bool once = false;
            faults::onReportRead([&](std::uint64_t) {
                if (!std::exchange(once, true))
                    c.change(tmp.file("r.lst"), tmp.file("other"));
            });
            std::string message;
            std::vector<std::string> args{"--types", tmp.file("r.lst")};
            // 1: the files and a load; 2: the load alone, with no script.
            if (load)
                args.insert(args.begin(), {"--sqlite", tmp.file("r.db")});
            if (load == 2)
                args.insert(args.begin(), "--no-files");
            const int status = convert(args, &message);
            faults::onReportRead({});
            EXPECT_EQ(status, kExitFailed) << c.name << load;
            EXPECT_NE(message.find("hat sich geändert, während er umgewandelt wurde"), std::string::npos)
                << c.name << load << message;
            EXPECT_FALSE(std::filesystem::exists(tmp.file("r_lst.txt"))) << c.name << load;
            EXPECT_FALSE(std::filesystem::exists(tmp.file("r_lst.sql"))) << c.name << load;
            EXPECT_FALSE(std::filesystem::exists(tmp.file("r.db"))) << c.name << load;
        }
    }
}
