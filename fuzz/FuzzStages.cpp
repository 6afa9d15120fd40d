// Runs the window's steps over a working list and the converter's chain of
// stages over the same bytes, all in memory, and stops when the two disagree
// on anything the job leaves behind.
//
// Input layout: a flag byte, a parameter byte, then the report, cut at its
// first NUL as the loader cuts it.
//   flag 1:     case normalisation
//   flags 2|64: the target: ANSI (0), ASCII (2), UTF-8 (64), none (both)
//   flag 4:     a tiny reading buffer of 16 + parameter % 49 bytes (else 64 KB)
//   flags 8|16: one of three fixed exchange files (0: none)
//   flag 32:    two reports, the text split after parameter bytes
//   flag 128:   with a parameter divisible by 16, the chain's second half on
//               a thread of its own, fed in batches of 8 + parameter % 57
//               bytes (a thread for every input would halve the speed);
//               with a parameter of 1 or 2 modulo 16, the chain on pieces of
//               1 + parameter / 16 % 8 bytes, on the reading thread (1; the
//               pieces' own rules, at a fifth of the cost) or on two threads
//               side by side (2)
#include "app/driver/Driver.h"
#include "app/driver/StepTable.h"
#include "feed/SplitFeeder.h"
#include "feed/StreamFeeder.h"
#include "app/driver/StreamJob.h"
#include "fuzz/Checks.h"
#include "output/Save.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace rastolin;
using rastolin::fuzz::countFields;
using rastolin::fuzz::fail;

namespace {

constexpr std::array<std::string_view, 3> kExchangeFiles{
    "KTO_NR=KONTO\r\nORT=STADT\r\n",
    "NAME=NAMN\nA=B\rB=C\r\n",
    "ORT=ORTSCHAFT_MIT_EINEM_SEHR_LANGEN_NAMEN\r\nNAME=\r\n=X\r\nohne Gleichheitszeichen\r\n"
    "BETRAG=BETR\x8eG\r\nKONTO=KTO_NR\r\nA==B",
};

struct Exchange {
    std::string path;
    ExchangeFile pairs;
};
std::array<Exchange, kExchangeFiles.size()> g_exchange;

// The window's steps read the exchange file from its path; a file in memory
// is written once and leaves nothing behind, however the process ends.
Exchange makeExchange(std::string_view bytes)
{
    const int fd = ::memfd_create("rastolin-xch", 0);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        fail("cannot make the exchange file in memory");
    Exchange x;
    x.path = "/proc/self/fd/" + std::to_string(fd);
    x.pairs = readExchangeFile(x.path);
    if (x.pairs.empty())
        fail("the exchange file in memory reads as empty", x.path);
    return x;
}

std::string showLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text.append("  [").append(l).append("]\n");
    return text;
}

struct Settings {
    bool caseNorm;
    TargetCharset target;
    std::size_t bufferSize;
    const Exchange* exchange;
    std::size_t handOverBytes; // 0: one thread
    std::size_t pieceBytes;    // 0: not split
    unsigned pieceThreads;     // 1: the pieces on the reading thread
};

void setUp(Job& s, const Settings& set)
{
    s.files = JobFiles::of({}, std::string("r_lst.txt"));
    s.settings.normaliseCase = set.caseNorm;
    s.settings.charset = set.target;
    s.settings.warnSpills = true;
    s.settings.exchangeFile = set.exchange ? set.exchange->path : std::string();
}

// Every row after the structure is applied: two leading fields and one per column.
void checkRows(const Job& s)
{
    int entries = 0;
    while (entries < kColTableSize && !s.findings.columns[entries].ColName.empty())
        ++entries;
    const WorkList& w = *s.work.workList;
    for (std::size_t i = 0; i < w.count(); ++i)
        if (countFields(w.get(i)) != 2 + entries)
            fail("every row has two leading fields and one per column", std::string(w.get(i)));
}

// Keeps what it is shown, as the window's memo does, sharing the list's
// bytes: no later step may change them.
class MemoHost : public Host {
public:
    void showList(const WorkList* list) override
    {
        check();
        m_shown = list ? list->snapshot() : WorkList::Snapshot{};
        m_copy = list ? list->lines() : std::vector<std::string>{};
    }
    void check() const
    {
        for (std::size_t i = 0; i < m_copy.size(); ++i)
            if (m_shown.get(i) != m_copy[i])
                fail("the text on show stays as it was shown",
                     "line " + std::to_string(i) + ": [" + m_copy[i] + "] became [" + std::string(m_shown.get(i)) + "]");
    }

private:
    WorkList::Snapshot m_shown;
    std::vector<std::string> m_copy;
};

struct Outcome {
    std::string error;
    std::vector<std::string> lines;
};

Outcome runSteps(Job& s, const Settings& set, const std::vector<std::string_view>& reports)
{
    Outcome o;
    setUp(s, set);
    MemoHost h;
    s.work.workList = std::make_unique<WorkList>();
    for (const auto r : reports) {
        WorkList part;
        part.setText(r);
        s.work.workList->absorb(std::move(part));
    }
    resetSteps(s, h);
    h.showList(s.work.workList.get());
    try {
        // Every step of the automatic job but the save, which the tidying stands for.
        for (const auto& row : kSteps) {
            if (row.step == Step::Save || !inAutomaticJob(row, s.settings))
                continue;
            setStep(s, h, row.step, true);
            if (row.step == Step::ApplyStructure)
                checkRows(s);
        }
        tidyForSave(*s.work.workList);
        h.check();
        o.lines = s.work.workList->lines();
    } catch (const std::exception& e) {
        o.error = e.what();
    }
    return o;
}

Outcome runChain(Job& s, const Settings& set, const std::vector<std::string_view>& reports)
{
    Outcome o;
    setUp(s, set);
    try {
        JobChain chain(s.settings, s.files, set.exchange ? set.exchange->pairs : ExchangeFile{},
                       {.writeFiles = false, .handOverBytes = set.handOverBytes});
        CollectingSink out;
        chain.save.connect(&out);
        auto feedAll = [&](auto& feeder) {
            for (const auto r : reports)
                feeder.feedBytes(r);
            feeder.finish();
        };
        if (set.pieceBytes) {
            SplitFeeder feeder(chain.first(), set.pieceBytes, set.pieceThreads);
            feedAll(feeder);
        } else {
            StreamFeeder feeder(chain.first(), set.bufferSize);
            feedAll(feeder);
        }
        chain.record(s.findings);
        o.lines = std::move(out.lines);
    } catch (const std::exception& e) {
        o.error = e.what();
    }
    return o;
}

void compare(const char* what, const std::string& a, const std::string& b)
{
    if (a != b)
        fail(what, "steps: [" + a + "]\nchain: [" + b + "]");
}

void compare(const char* what, long long a, long long b)
{
    if (a != b)
        fail(what, "steps: " + std::to_string(a) + "\nchain: " + std::to_string(b));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (std::size_t i = 0; i < kExchangeFiles.size(); ++i)
        g_exchange[i] = makeExchange(kExchangeFiles[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned flags = data[0];
    const unsigned param = data[1];
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    text = text.substr(0, text.find('\0'));

    static constexpr TargetCharset kTargets[] = {TargetCharset::Ansi, TargetCharset::Ascii, TargetCharset::Utf8,
                                                 TargetCharset::Ansi};
    const unsigned xch = (flags >> 3) & 3;
    const Settings set{(flags & 1) != 0, kTargets[((flags >> 1) & 1) | ((flags >> 5) & 2)],
                       (flags & 4) ? 16 + param % 49 : std::size_t(64) << 10, xch ? &g_exchange[xch - 1] : nullptr,
                       (flags & 128) && param % 16 == 0 ? 8 + param % 57 : 0,
                       (flags & 128) && (param % 16 == 1 || param % 16 == 2) ? 1 + param / 16 % 8 : 0,
                       param % 16 == 2 ? 2u : 1u};
    std::vector<std::string_view> reports{text};
    if (flags & 32) {
        const std::size_t cut = std::min<std::size_t>(param, text.size());
        reports = {text.substr(0, cut), text.substr(cut)};
    }

    Job stepsJob, chainJob;
    const JobFindings& steps = stepsJob.findings;
    const JobFindings& chain = chainJob.findings;
    const Outcome a = runSteps(stepsJob, set, reports);
    const Outcome b = runChain(chainJob, set, reports);

    compare("the same error", a.error, b.error);
    if (!a.error.empty())
        return 0;
    if (a.lines != b.lines)
        fail("the same tidied lines", "steps:\n" + showLines(a.lines) + "chain:\n" + showLines(b.lines));
    compare("the same warning", steps.lengthChanged, chain.lengthChanged);
    compare("the same ColCount", steps.columnCount, chain.columnCount);
    compare("the same MaxLineLen", steps.maxLineLength, chain.maxLineLength);
    compare("the same left-over bytes", steps.leftOver.bytes, chain.leftOver.bytes);
    compare("the same first row with left-over bytes", steps.leftOver.firstRowText, chain.leftOver.firstRowText);
    for (int k = 0; k < kColTableSize; ++k) {
        const TblStruct& x = steps.columns[k];
        const TblStruct& y = chain.columns[k];
        compare("the same column name", x.ColName, y.ColName);
        compare("the same column position", x.ColPos, y.ColPos);
        compare("the same column length", x.ColLen, y.ColLen);
    }
    compare("the same number of spill rows", steps.spill.rows, chain.spill.rows);
    compare("the same number of spill samples", steps.spill.samples.size(), chain.spill.samples.size());
    for (std::size_t i = 0; i < steps.spill.samples.size(); ++i) {
        const SpillSample& x = steps.spill.samples[i];
        const SpillSample& y = chain.spill.samples[i];
        compare("the same spill row", x.row, y.row);
        compare("the same spill piece on the left", x.left, y.left);
        compare("the same spill piece on the right", x.right, y.right);
    }
    return 0;
}
