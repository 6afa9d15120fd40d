// Times the per-line work of the code page targets and the SQL forms on
// generated result rows: bench_forms [ROWS]
#include "core/CodePage.h"
#include "steps/ApplyStructure.h"
#include "output/SqlForm.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace rastolin;

namespace {

using Clock = std::chrono::steady_clock;

// Rows like a converted account list: mostly ASCII, an OEM letter in about
// every third value, now and then a quote or a backslash.
std::vector<std::string> makeRows(std::size_t count)
{
    // The pale baker's name is two literals because a hex escape takes every hex digit that
    // follows it: written in one piece, the c of "ckerei" would be read as part of \x84.
    static const char* words[] = {"Meier", "Schmidt & Co", "Hamburg", "1.234,50", "07.11.2017", "Gro\xe1handel",
                                  "K\x94ln", "B\x84" "ckerei \"Zum Korn\"", "C:\\temp", "M\x81ller GmbH", "4711"};
    // The fixed seed and the bare generator, with no distribution on top, give the same rows in
    // each run, so timings of two builds compare the same input.
    std::mt19937 rng(1);
    std::vector<std::string> rows;
    rows.reserve(count);
    for (std::size_t r = 0; r < count; ++r) {
        std::string row;
        // These two fixed fields and the six drawn below make eight, as many as main() names in
        // its column list for the statement forms.
        appendField(row, "");
        row += ',';
        appendField(row, "Mai_lst");
        for (int f = 0; f < 6; ++f) {
            row += ',';
            appendField(row, words[rng() % std::size(words)]);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Runs work once per row and prints the sum of what it returned. Printing the sum keeps the
// results in use, so the compiler cannot drop the calls being timed. The rate counts the bytes of
// the input rows, also where work writes more than it reads.
template <typename Work>
void measure(const char* label, const std::vector<std::string>& rows, std::size_t bytes, Work work)
{
    const auto start = Clock::now();
    std::size_t sink = 0;
    for (const auto& r : rows)
        sink += work(r);
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  %-34s %8.3f s %9.1f MB/s   (%zu)\n", label, secs, bytes / 1048576.0 / secs, sink);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
    const auto rows = makeRows(count);
    std::size_t bytes = 0;
    for (const auto& r : rows)
        bytes += r.size();
    std::printf("%zu rows, %.1f MB of result rows\n", count, bytes / 1048576.0);

    // One buffer serves the cases below. It keeps its capacity between rows, so growing it costs
    // time in the first rows and hardly any later.
    std::string out;
    measure("copy (floor)", rows, bytes, [&](const std::string& r) {
        out.assign(r);
        return out.size();
    });
    // mapToAnsi changes its buffer in place, so each row is copied afresh first; the copy measured
    // above is part of this time.
    measure("mapToAnsi 850", rows, bytes, [&](const std::string& r) {
        out.assign(r);
        return mapToAnsi(out.data(), out.size(), OemPage::Cp850);
    });
    measure("appendUtf8 850", rows, bytes, [&](const std::string& r) {
        out.clear();
        return appendUtf8(out, r, OemPage::Cp850);
    });
    measure("countLeftOver 850", rows, bytes, [&](const std::string& r) { return countLeftOver(r, OemPage::Cp850); });
    measure("findBackslashes", rows, bytes, [&](const std::string& r) { return static_cast<std::size_t>(findBackslashes(r)); });
    // Kept outside the lambda so that the vector is handed to splitRow again for each row instead
    // of being built anew.
    std::vector<std::string> fields;
    measure("splitRow", rows, bytes, [&](const std::string& r) {
        splitRow(r, fields);
        return fields.size();
    });
    const char* columns = "Sel,DVN,KTONR,NAME,ORT,BETRAG,DATUM,WERT";
    for (const auto d : {SqlDialect::Default, SqlDialect::MySql, SqlDialect::Standard}) {
        // Built before measure() starts its clock: what the constructor prepares from the table
        // and columns is not in the time per row.
        const InsertForm form(d, kDefaultTable, columns);
        const char* label = d == SqlDialect::Default ? "statement default" : d == SqlDialect::MySql ? "statement mysql" : "statement standard";
        measure(label, rows, bytes, [&](const std::string& r) {
            out.clear();
            form.append(out, r);
            return out.size();
        });
    }
    return 0;
}
