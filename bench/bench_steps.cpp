// Runs the whole automatic job on a generated report and prints the time of
// every step: bench_steps [ROWS] [FOLDER]
#include "ReportGenerator.h"

#include "app/driver/Driver.h"
#include "app/driver/StepTable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

// Times the stretch from one step to the next.
class TimingHost : public rastolin::Host {
public:
    // Start of the stretch being timed; current is its name. Both change together in lap().
    Clock::time_point mark = Clock::now();
    const char* current = "load";
    std::vector<std::pair<const char*, double>> times;

    // The start of a step is also the end of the one before, so the time up to now is booked under
    // the earlier name. The pointer is kept without a copy and must stay valid until main()
    // prints.
    void stepStarted(rastolin::Step step) override { lap(rastolin::stepRow(step).name.data()); }
    void lap(const char* next)
    {
        // The clock is read once for both uses, so no time falls between two stretches. If the
        // first step starts after 0.4 s, the entry is ("load", 0.4).
        const auto now = Clock::now();
        times.emplace_back(current, std::chrono::duration<double>(now - mark).count());
        mark = now;
        current = next;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const std::filesystem::path dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "rastolin-bench";
    std::filesystem::create_directories(dir);
    const auto report = (dir / "bench.lst").string();
    std::uint64_t bytes = 0;
    {
        // The block closes the stream, which flushes the report to the file before runJob reads
        // it.
        std::ofstream out(report, std::ios::binary);
        rastolin::bench::ReportShape shape;
        shape.dataRows = rows;
        bytes = rastolin::bench::writeReport(out, shape);
    }

    rastolin::Job job;
    job.commandLineArgs = {report};
    TimingHost host;
    const auto start = Clock::now();
    // Sets the mark again so that "load" begins at the same instant as the whole job.
    host.mark = start;
    rastolin::runJob(job, host);
    // No step follows the last one, so this call books its time; without it the last step would be
    // missing from the list.
    host.lap("");
    const double total = std::chrono::duration<double>(Clock::now() - start).count();

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("report: %llu data rows, %.1f MB\n", static_cast<unsigned long long>(rows), bytes / 1048576.0);
    for (const auto& [name, secs] : host.times)
        std::printf("  %-22s %8.3f s\n", name, secs);
    std::printf("  %-22s %8.3f s  (%.1f MB/s)\n", "whole job", total, bytes / 1048576.0 / total);
    // Linux gives ru_maxrss in kilobytes, hence the division for MB and the multiplication for the
    // ratio to the input bytes.
    std::printf("peak RSS: %.1f MB (%.2f x input)\n", ru.ru_maxrss / 1024.0, ru.ru_maxrss * 1024.0 / bytes);
    std::filesystem::remove_all(dir);
    return 0;
}
