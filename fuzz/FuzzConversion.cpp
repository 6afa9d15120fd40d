// Runs the whole automatic job on arbitrary report and exchange-file bytes and
// checks what must hold for every input.
//
// The converter's one-pass job must give the same files, message and
// warnings as the step sequence.
//
// Input layout: one flag byte (1: exchange file, 2: case normalisation,
// 4: target ASCII, 16: target UTF-8, both: no conversion, 8: tiny reading and
// writing buffers, else 64 KB and 4 KB (with 8, a flag byte of 3 modulo 7: the
// report repeated, also in pieces of a few bytes on two threads), 32 and 64: the SQL form, mysql (32) or
// standard (64)), two bytes of exchange-file length,
// that many exchange bytes, then the report.
#include "app/driver/Driver.h"
#include "app/driver/StreamJob.h"
#include "core/AtomicWrite.h"
#include "core/Errors.h"
#include "fuzz/Checks.h"
#include "output/SqlForm.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

using namespace rastolin;
using rastolin::fuzz::countFields;
using rastolin::fuzz::fail;

namespace {

std::string g_dir;

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void spit(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Checks the rows right after the structure is applied.
class CheckingHost : public Host {
public:
    void jobChanged(const Job& job) override
    {
        if (m_checked || !job.step(Step::ApplyStructure).ran || !job.work.workList)
            return;
        m_checked = true;
        int entries = 0;
        while (entries < kColTableSize && !job.findings.columns[entries].ColName.empty())
            ++entries;
        const WorkList& w = *job.work.workList;
        for (std::size_t i = 0; i < w.count(); ++i) {
            const long n = countFields(w.get(i));
            if (n != 2 + entries)
                fail("every row has two leading fields and one per column", std::string(w.get(i)));
        }
    }

private:
    bool m_checked = false;
};

std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(text.substr(start, p - start));
    if (start != text.size())
        fail("a file that does not end with CR LF");
    return lines;
}

std::optional<std::string> slurpIfThere(const std::string& path)
{
    if (!std::filesystem::exists(path))
        return std::nullopt;
    return slurp(path);
}

struct Outcome {
    std::string error;
    std::optional<std::string> result, sql;
    bool lengthChanged = false;
    std::size_t spill = 0;
    std::optional<std::size_t> saved;
    AccountSummary account;
    bool operator==(const Outcome&) const = default;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // tmpfs, where the writes' fsync costs nothing.
    const std::filesystem::path parent = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    const std::string prefix = "rastolin-fuzz-";
    // A crash ends the process without its exit handlers: each process names
    // its folder by its id and removes those of processes that have ended.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(parent, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(e.path(), ec);
    }
    g_dir = (parent / (prefix + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(g_dir);
    std::filesystem::create_directory(g_dir);
    std::atexit([] { std::filesystem::remove_all(g_dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const unsigned flags = data[0];
    const std::size_t xchLen = std::min<std::size_t>(size - 3, data[1] | (data[2] << 8));
    const std::string_view xch(reinterpret_cast<const char*>(data + 3), xchLen);
    const std::string_view report(reinterpret_cast<const char*>(data + 3 + xchLen), size - 3 - xchLen);

    const std::string reportPath = g_dir + "/r.lst";
    const std::string xchPath = g_dir + "/r.xch";
    const std::string resultPath = g_dir + "/r_lst.txt";
    const std::string sqlPath = g_dir + "/r_lst.sql";
    std::filesystem::remove(resultPath);
    std::filesystem::remove(sqlPath);
    spit(reportPath, report);
    if (flags & 1)
        spit(xchPath, xch);

    JobSettings settings;
    settings.exchangeFile = (flags & 1) ? xchPath : std::string();
    settings.normaliseCase = (flags & 2) != 0;
    static constexpr TargetCharset kTargets[] = {TargetCharset::Ansi, TargetCharset::Ascii, TargetCharset::Utf8,
                                                 TargetCharset::Ansi};
    settings.charset = kTargets[((flags >> 2) & 1) | ((flags >> 3) & 2)];
    settings.reportPage = (flags & 128) ? OemPage::Cp437 : OemPage::Cp850;
    static constexpr SqlDialect kForms[] = {SqlDialect::Default, SqlDialect::MySql, SqlDialect::Standard,
                                            SqlDialect::Default};
    settings.dialect = kForms[(flags >> 5) & 3];
    settings.warnSpills = true;
    auto outcome = [&](const JobFindings& f, std::string error) {
        return Outcome{std::move(error), slurpIfThere(resultPath), slurpIfThere(sqlPath), f.lengthChanged,
                       f.spill.rows, f.savedResultLines, f.account};
    };

    // Not the buffers of a real job: allocating 8 MB to read and 1 MB for
    // each file written, under the sanitizers, for every input, cost most of
    // the run time.
    const bool tiny = (flags & 8) != 0;
    faults::setStreamBufferSize(tiny ? 1 + data[0] % 7 : std::size_t(64) << 10);
    faults::setSinkBufferSize(tiny ? 1 + data[0] % 13 : 4096);
    auto runChain = [&](unsigned threads, std::string& error) {
        JobFindings found;
        error.clear();
        try {
            runStreamingJob(settings, JobFiles::of({reportPath}, std::nullopt), found, {.threads = threads});
        } catch (const std::exception& e) {
            error = e.what();
        }
        return found;
    };
    std::string oneError;
    const JobFindings one = runChain(1, oneError);
    const Outcome onePass = outcome(one, oneError);
    std::filesystem::remove(resultPath);
    std::filesystem::remove(sqlPath);

    // One tiny input in seven with lines enough is also run in pieces of a
    // few bytes on two threads: pieces begin only after the markers' windows,
    // some 250 lines. The files written from the pieces must be those of the
    // chain as read.
    if (tiny && data[0] % 7 == 3 && std::count(report.begin(), report.end(), '\n') >= 250) {
        std::string piecesError;
        faults::setSplitPieceBytes(1 + data[0] % 13);
        const JobFindings pieces = runChain(2, piecesError);
        faults::setSplitPieceBytes(0);
        if (!(outcome(pieces, piecesError) == onePass))
            fail("the pieces differ from the chain as read", oneError + " / " + piecesError);
        std::filesystem::remove(resultPath);
        std::filesystem::remove(sqlPath);
    }

    Job s;
    s.commandLineArgs = {reportPath};
    s.settings = settings;
    CheckingHost host;
    bool unsafeNames = false;
    bool failed = false;
    std::string error;
    try {
        runJob(s, host);
    } catch (const UnsafeColumnError& e) {
        unsafeNames = true;
        error = e.what();
    } catch (const TextAfterNulError& e) {
        if (std::filesystem::exists(resultPath))
            fail("a report with text after a NUL still wrote a result");
        failed = true;
        error = e.what();
    } catch (const std::exception& e) {
        failed = true;
        error = e.what();
    }
    if (!(onePass == outcome(s.findings, error)))
        fail("the stream feeder differs from the list feeder", onePass.error + " / " + error);
    if (failed)
        return 0;
    // Each line ends as the column list, a data row or a removed line.
    const AccountSummary& a = s.findings.account;
    if (a.linesRead != a.kept + a.removedLines())
        fail("a line is not accounted for");

    if (!std::filesystem::exists(resultPath))
        fail("a finished job wrote no result file");
    const auto result = crlfLines(slurp(resultPath));
    const bool haveSql = std::filesystem::exists(sqlPath);
    if (result.empty() || unsafeNames) {
        if (haveSql)
            fail("an SQL script without a safe column list");
        return 0;
    }
    if (!haveSql)
        fail("no SQL script for a safe column list");
    // Nothing is lost between the two files: statement i carries result line i.
    const auto sql = crlfLines(slurp(sqlPath));
    if (sql.size() != result.size() - 1)
        fail("one statement per data line", std::to_string(sql.size()) + " vs " + std::to_string(result.size()));
    // Each form read back literally: the statement holds the result line's
    // values, written as its form writes them.
    const SqlDialect form = s.settings.dialect;
    auto quoted = [](std::string_view v, char q) {
        std::string out(1, q);
        for (const char c : v) {
            if (c == q)
                out += q;
            out += c;
        }
        return out + q;
    };
    std::string head;
    if (form == SqlDialect::Standard) {
        head = "Insert into \"ABR33a\" (";
        std::size_t start = 0;
        for (std::size_t k = 0; k <= result[0].size(); ++k)
            if (k == result[0].size() || result[0][k] == ',') {
                head += (start ? "," : "") + quoted(std::string_view(result[0]).substr(start, k - start), '"');
                start = k + 1;
            }
        head += ") values (";
    } else {
        head = "Insert into ABR33a (" + result[0] + ") values (";
    }
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const std::string& row = result[i + 1];
        std::string values;
        if (form == SqlDialect::Standard) {
            std::vector<std::string> fields;
            if (!splitRow(row, fields))
                fail("a result line that is no row of quoted fields", row);
            for (std::size_t k = 0; k < fields.size(); ++k)
                values += (k ? "," : "") + quoted(fields[k], '\'');
        } else if (form == SqlDialect::MySql) {
            for (const char c : row)
                values += c == '\\' ? std::string("\\\\") : std::string(1, c);
        } else {
            values = row;
        }
        if (sql[i] != head + values + ");")
            fail("statement carries its result line", sql[i]);
    }
    return 0;
}
