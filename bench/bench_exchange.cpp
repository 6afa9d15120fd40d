// Applies exchange files of shapes that punish a pair-by-pair search to a
// header, at two sizes, and prints time and memory as ratios:
//   bench_exchange [MB [SHAPE]]  (the smaller size, default 4; the larger is
//                                4x; SHAPE: only shapes whose name holds it)
// time / floor: against one pass over header and file in the same run;
// growth: the time at 4x the size over the time at 1x (4 is linear);
// memory: the peak of a process that holds header and file and applies the
// pairs, less what it had before, over file + header.
#include "steps/Exchange.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using rastolin::ExchangeFile;

struct Shape {
    const char* name;
    std::size_t divisor; // of the size, for shapes that are known to grow faster
    void (*make)(std::size_t size, std::string& header, std::string& file);
};

void fill(std::string& file, std::size_t size, auto line)
{
    file.reserve(size + 4096); // grown by doubling, it would count twice
    for (std::size_t i = 0; file.size() < size; ++i)
        file += line(i);
}

std::string numbered(const char* format, std::size_t i)
{
    char b[64];
    std::snprintf(b, sizeof b, format, i, i);
    return b;
}

// "A x x ... x B": names at both ends of a long header.
void bothEnds(std::size_t size, std::string& header)
{
    header = "A ";
    fill(header, size / 2, [](std::size_t) { return std::string("x "); });
    header += "B";
}

const Shape kShapes[] = {
    {"ordinary pairs, short header", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         header = "KONTO NAME BETRAG DATUM";
         fill(file, size, [](std::size_t i) { return numbered("SPALTE%07zu=NEU%07zu\n", i); });
     }},
    {"a long name, then short names inside it", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         header = std::string(size / 2, 'a') + "b NAME";
         file.reserve(size + 4096);
         file.append(size / 2, 'a');
         file += "c=X\n";
         fill(file, size, [](std::size_t i) { return std::string(1 + i % 50, 'a') + "b=Q\n"; });
     }},
    {"names found nowhere in a long header", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         fill(header, size / 2, [](std::size_t) { return std::string("xxxxxxx "); });
         fill(file, size, [](std::size_t i) { return numbered("y%07zu=z%zu\n", i); });
     }},
    {"names that end in each other, never renamed", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         header = std::string(size / 2, 'a');
         fill(file, size, [](std::size_t i) { return std::string(1 + i % 1000, 'a') + "=b\n"; });
     }},
    {"a rename for every name of a long header", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         fill(header, size / 2, [](std::size_t) { return std::string("a "); });
         fill(file, size / 2, [](std::size_t) { return std::string("a=b\n"); });
     }},
    {"the same, each rename one byte longer", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         fill(header, size / 2, [](std::size_t) { return std::string("a "); });
         fill(file, size / 2, [](std::size_t) { return std::string("a=bb\n"); });
     }},
    {"renames four bytes longer, a block apart in turn", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         // Each block grows a little at a time, so that those that outgrew
         // their room grow again long after others did.
         fill(header, size / 2, [](std::size_t i) { return numbered("n%07zu ", i); });
         const std::size_t groups = std::max<std::size_t>(1, header.size() / 9 / 256);
         fill(file, size / 2, [&](std::size_t k) {
             const std::size_t i = k % groups * 256 + k / groups;
             return numbered("n%07zu=n%07zuyyyy\n", i);
         });
     }},
    {"renames at both ends in turn", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         bothEnds(size, header);
         const char* turn[] = {"A=AA\n", "B=BB\n", "AA=A\n", "BB=B\n"};
         fill(file, size / 2, [&](std::size_t i) { return std::string(turn[i % 4]); });
     }},
    {"the same after a long name that occurs nowhere", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         bothEnds(size, header);
         file.reserve(size / 2 + 4096);
         file.append(size / 8, 'x');
         file += "Z=Y\n";
         const char* turn[] = {"A=AA\n", "B=BB\n", "AA=A\n", "BB=B\n"};
         fill(file, size / 2, [&](std::size_t i) { return std::string(turn[i % 4]); });
     }},
    {"the same with a 1 KB name that occurs nowhere now and then", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         bothEnds(size, header);
         const char* turn[] = {"A=AA\n", "B=BB\n", "AA=A\n", "BB=B\n"};
         const std::string longName = std::string(1000, 'x') + "Z=Y\n";
         fill(file, size / 2, [&](std::size_t i) { return i % 5000 == 0 ? longName : std::string(turn[i % 4]); });
     }},
    {"two names turned into each other at the start", 1,
     [](std::size_t size, std::string& header, std::string& file) {
         bothEnds(size, header);
         fill(file, size / 2, [](std::size_t i) { return std::string(i % 2 ? "C=A\n" : "A=C\n"); });
     }},
    {"names twice at the start, once at the end, each renamed three times (1/64)", 64,
     [](std::size_t size, std::string& header, std::string& file) {
         // The third rename of a name has to look past the first two.
         const std::size_t names = std::max<std::size_t>(1, size / 64);
         for (int twice = 0; twice < 2; ++twice)
             for (std::size_t i = 0; i < names; ++i)
                 header += numbered("u%07zu ", i);
         fill(header, size / 2, [](std::size_t) { return std::string("x "); });
         for (std::size_t i = 0; i < names; ++i)
             header += numbered("u%07zu ", i);
         file.reserve(size / 2 + 4096);
         for (std::size_t i = 0; i < names; ++i)
             for (const char* n : {"v", "w", "y"})
                 file += numbered("u%07zu=", i) + n + numbered("%07zu\n", i);
     }},
    {"a first occurrence taken apart, a second behind it (1/256)", 256,
     [](std::size_t size, std::string& header, std::string& file) {
         bothEnds(size, header);
         const char* turn[] = {"x=A\n", "A=C\n", "A=x\n", "A=Q\n", "C=A\n"};
         fill(file, size / 2, [&](std::size_t i) { return std::string(turn[i % 5]); });
     }},
};

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long peakKb()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Figures {
    double time = 0, floor = 0, memory = 0;
    std::size_t bytes = 0;
};

// In a child of its own, so that each peak is its own.
Figures measure(const Shape& s, std::size_t size)
{
    int fds[2];
    if (::pipe(fds) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const long before = peakKb();
        std::string header, text;
        s.make(size, header, text);
        Figures f;
        f.bytes = header.size() + text.size();
        const ExchangeFile file = ExchangeFile::fromText(std::move(text));
        std::vector<double> times, floors;
        for (int round = 0; round < 3; ++round) {
            std::string h = header;
            auto t0 = Clock::now();
            volatile std::ptrdiff_t seen = std::count(h.begin(), h.end(), ' ')
                                           + std::count(file.text().begin(), file.text().end(), '=');
            floors.push_back(seconds(t0));
            (void)seen;
            t0 = Clock::now();
            rastolin::applyExchangePairs(h, file);
            times.push_back(seconds(t0));
            // A job applies the file once: the later rounds are for the time
            // alone, and the heap they leave behind is the allocator's.
            if (round == 0)
                f.memory = static_cast<double>(peakKb() - before) * 1024;
        }
        std::sort(times.begin(), times.end());
        std::sort(floors.begin(), floors.end());
        f.time = times[1];
        f.floor = std::max(floors[1], 1e-6);
        if (::write(fds[1], &f, sizeof f) != sizeof f)
            std::_Exit(1);
        std::_Exit(0);
    }
    ::close(fds[1]);
    Figures f;
    if (::read(fds[0], &f, sizeof f) != sizeof f)
        std::exit(1);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::size_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4;
    std::printf("exchange files (header + file of %zu and %zu MB; rounds: 3, medians)\n", mb, 4 * mb);
    std::printf("  %-58s %9s %9s %8s %8s %12s\n", "shape", "time 1x", "time 4x", "growth", "/floor", "memory 4x");
    const char* only = argc > 2 ? argv[2] : nullptr;
    for (const auto& s : kShapes) {
        if (only && !std::strstr(s.name, only))
            continue;
        const std::size_t size = (mb << 20) / s.divisor;
        const Figures a = measure(s, size), b = measure(s, 4 * size);
        std::printf("  %-58s %8.3fs %8.3fs %8.2f %8.0f %6.2f x input\n", s.name, a.time, b.time, b.time / a.time,
                    b.time / b.floor, b.memory / static_cast<double>(b.bytes));
    }
}
