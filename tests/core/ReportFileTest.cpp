/*
 * Loads reports under conditions that ordinary files seldom show: devices, pipes, a file that
 * changes during the read, and lines too long for memory. Hooks in the faults namespace make reads
 * small, lower the line limit or run code between reads, so that each condition arises at a known
 * byte. The hooks outlive a single test, which is why the fixtures reset them at the end. The last
 * test runs in a child process, since the limit it sets on address space would burden later tests.
 */
#include "core/Errors.h"
#include "core/ReportFile.h"
#include "core/WorkList.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

std::string loadError(const std::string& path)
{
    try {
        loadReport(path);
    } catch (const Error& e) {
        return e.what();
    }
    // No exception gives a text that none of the searched messages occurs in, so a load that
    // wrongly succeeds fails the check and is named in its output.
    return "(loaded)";
}

class ReportFileFaults : public testing::Test {
protected:
    void TearDown() override
    {
        // Runs after a failed ASSERT too, which a reset at the end of a test body would not. The
        // callback must go in particular, as it may hold references to locals of the finished
        // test.
        faults::onReportRead(nullptr);
        faults::setMaxBlockSize(0);
        faults::setLineMemoryLimit(0);
    }
    test::TempDir dir;
};

} // namespace

TEST_F(ReportFileFaults, DevicesAreRefusedAtTheOpen)
{
    for (const char* device : {"/dev/zero", "/dev/null"})
        EXPECT_NE(loadError(device).find("ist ein Gerät, kein Bericht"), std::string::npos) << device;
}

TEST_F(ReportFileFaults, FifoAndStandardInputAreReadAsStreams)
{
    const auto fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO blocks until the other end is opened as well, so writer and loader need a
    // thread each.
    std::thread writer([&] { test::writeFile(fifo, "ab\r\ncd"); });
    EXPECT_EQ(loadReport(fifo).lines(), (Lines{"ab", "cd"}));
    writer.join();

    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const int savedIn = ::dup(0);
    ::dup2(p[0], 0);
    ::close(p[0]);
    // Four bytes fit in the pipe's buffer, so this returns without a reader. The write end is
    // closed before the load, or the loader would wait forever for the end of the input.
    ASSERT_EQ(::write(p[1], "x\ny\n", 4), 4);
    ::close(p[1]);
    const Lines got = loadReport("-").lines();
    ::dup2(savedIn, 0);
    ::close(savedIn);
    EXPECT_EQ(got, (Lines{"x", "y"}));
}

struct Change {
    const char* name;
    std::function<void(const std::string& path, std::uint64_t readSoFar)> change;
    bool fails;
};

class ChangingReport : public testing::TestWithParam<Change> {
protected:
    void TearDown() override
    {
        faults::onReportRead(nullptr);
        faults::setMaxBlockSize(0);
    }
};

// Changed once, after the first read of a few bytes.
TEST_P(ChangingReport, ShrinkingIsAnErrorGrowingIsReadOn)
{
    test::TempDir dir;
    const auto path = dir.file("r.lst");
    test::writeFile(path, "eins\r\nzwei\r\ndrei\r\nvier\r\n");
    // The file has 24 bytes, so reads of at most 8 leave most of it unread when the callback
    // changes it. Cutting it to 12 bytes then takes away text still to come.
    faults::setMaxBlockSize(8);
    bool done = false;
    faults::onReportRead([&](std::uint64_t n) {
        if (!done)
            GetParam().change(path, n);
        done = true;
    });
    if (GetParam().fails) {
        EXPECT_NE(loadError(path).find("beim Lesen kürzer geworden"), std::string::npos) << loadError(path);
    } else {
        EXPECT_EQ(loadReport(path).lines(), (Lines{"eins", "zwei", "drei", "vier", "fuenf"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ChangingReport,
    testing::Values(Change{"Truncated", [](auto& p, auto) { EXPECT_EQ(::truncate(p.c_str(), 12), 0); }, true},
                    Change{"TruncatedToWhatWasRead", [](auto& p, auto n) { EXPECT_EQ(::truncate(p.c_str(), n), 0); }, true},
                    Change{"TruncatedBelowWhatWasRead", [](auto& p, auto n) { EXPECT_EQ(::truncate(p.c_str(), n - 1), 0); }, true},
                    Change{"Grown",
                           [](auto& p, auto) {
                               std::ofstream(p, std::ios::app | std::ios::binary) << "fuenf\r\n";
                           },
                           false}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole file read, then cut: what was read is no longer the report.
TEST_F(ReportFileFaults, TruncatedAfterTheLastReadIsAnError)
{
    const auto path = dir.file("r.lst");
    test::writeFile(path, "eins\r\nzwei\r\n");
    ReportFile f(path);
    char buf[64];
    EXPECT_EQ(f.readText(buf, sizeof buf), 12u);
    ASSERT_EQ(::truncate(path.c_str(), 4), 0);
    // The 12 bytes were all there were, so without the change this call would report the end of
    // the file.
    EXPECT_THROW(f.readText(buf, sizeof buf), LoadError);
}

TEST_F(ReportFileFaults, LineBeyondTheMemoryLimitNamesItsNumber)
{
    faults::setMaxBlockSize(16);
    faults::setLineMemoryLimit(100);
    const auto path = dir.file("r.lst");
    test::writeFile(path, "kurz\r\nauch kurz\r\n" + std::string(300, 'x') + "\r\n");
    const std::string message = loadError(path);
    EXPECT_NE(message.find("Zeile 3 des Berichts braucht mehr als die Hälfte"), std::string::npos) << message;

    // 40 bytes span several blocks of 16 but stay under the limit of 100: a line may cross blocks,
    // only its length counts.
    test::writeFile(path, "kurz\r\n" + std::string(40, 'x') + "\r\n");
    EXPECT_EQ(loadReport(path).count(), 2u);
}

// An endless line from a pipe under ulimit -v: a clear error before memory
// runs out, not a kill or a bad_alloc.
TEST_F(ReportFileFaults, EndlessLineFromAPipeStopsWithinTheAddressSpaceLimit)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit allows";
#endif
    // Fork copies unwritten output into the child, where it could be printed a second time.
    std::cout.flush();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int p[2];
        if (::pipe(p) != 0)
            ::_exit(2);
        const pid_t writer = ::fork();
        if (writer == 0) {
            ::close(p[0]);
            const std::string block(1 << 20, 'x');
            // Ends only by a failed write or a signal. The parent keeps the read end open, so once
            // loading stops the writer blocks on a full pipe and has to be killed before it is
            // waited for.
            while (::write(p[1], block.data(), block.size()) > 0) {
            }
            ::_exit(0);
        }
        ::close(p[1]);
        // A gigabyte beyond what the test process already holds: threads of
        // earlier tests leave their allocation arenas in its address space.
        unsigned long long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%llu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        struct rlimit rl {};
        // The first number in statm is the process's whole address space in pages; 1024 shifted by
        // 20 adds 1 GiB.
        rl.rlim_cur = rl.rlim_max = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGE_SIZE)) + (1024ull << 20);
        ::setrlimit(RLIMIT_AS, &rl);
        faults::setLineMemoryLimit(0);
        // Stays 3 when the load returns without an exception.
        int code = 3;
        try {
            loadReport("/dev/fd/" + std::to_string(p[0]));
        } catch (const Error& e) {
            code = std::string(e.what()).find("Zeile 1 des Berichts braucht mehr als") != std::string::npos ? 0 : 4;
        } catch (const std::bad_alloc&) {
            code = 5;
        }
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False when a signal ended the child, as when the kernel kills it for want of memory.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3 loaded, 4 another message, 5 out of memory";
}
