// The one answer about a job's files, before a report is read: the first
// problem, with every rule as the converter asks, and with the clash rule
// alone as the window asks.
#include "TestUtil.h"
#include "app/driver/Job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace rastolin;
using Kind = JobFiles::Problem::Kind;

namespace {

// Both parts are kept together because the check takes the settings as well as the files: the
// exchange file is known only to the settings.
struct Asked {
    JobSettings settings;
    JobFiles files;
};

// The setup is a function because its paths lie in a folder that exists only once the test runs.
// An empty kind means that no problem is expected, and the message is then not looked at.
struct ProblemCase {
    const char* name;
    std::function<Asked(const test::TempDir&)> setup;
    std::optional<Kind> everyRule;   // as the converter asks
    std::optional<Kind> clashesOnly; // as the window asks
    std::string message;             // a part of the converter's message
};

// Mai.lst is there; the result is derived unless the case chooses one.
Asked job(const test::TempDir& dir, std::vector<std::string> reports, std::optional<std::string> result = {},
          std::optional<std::string> schema = {}, std::optional<std::string> sqlite = {})
{
    Asked a;
    // The load has to be set before the files are gathered below, since the database it names
    // counts as one of the job's files and can clash with the others.
    if (sqlite)
        a.settings.load = LoadSettings{.target = DbTarget::sqliteFile(*sqlite)};
    // Only the reports are placed in the folder here. Result, schema and database are taken as
    // given, so a case can name /dev/null.
    for (auto& r : reports)
        r = dir.file(r);
    a.files = JobFiles::of(std::move(reports), result, std::move(schema), a.settings.load);
    return a;
}

// Lets GoogleTest print the case by name, as the struct holds a function it could show only as
// bytes.
void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class FileProblems : public testing::TestWithParam<ProblemCase> {};

const ProblemCase kProblemCases[] = {
    {"DerivedNames", [](const test::TempDir& d) { return job(d, {"Mai.lst"}); }, std::nullopt, std::nullopt, ""},
    {"ResultIsTheReport", [](const test::TempDir& d) { return job(d, {"Mai.lst"}, d.file("Mai.lst")); },
     Kind::SameFile, Kind::SameFile, "Der Bericht „"},
    {"DatabaseIsTheResult",
     [](const test::TempDir& d) { return job(d, {"Mai.lst"}, d.file("x.txt"), std::nullopt, d.file("x.txt")); },
     Kind::SameFile, Kind::SameFile, "die Ergebnisdatei „"},
    {"ReportNamedTwice", [](const test::TempDir& d) { return job(d, {"Mai.lst", "Mai.lst"}); }, Kind::SameFile,
     std::nullopt, "sind dieselbe Datei; es wird nichts geschrieben."},
    {"ResultIsADevice", [](const test::TempDir& d) { return job(d, {"Mai.lst"}, "/dev/null"); }, Kind::NotAFile,
     std::nullopt, "Die Ergebnisdatei „/dev/null“ ist ein Gerät, keine Datei"},
    {"DatabaseIsAPipe",
     [](const test::TempDir& d) {
         ::mkfifo(d.file("k.db").c_str(), 0600);
         // The pipe has to exist on disk before the check, which judges what stands under the name
         // and not the name itself.
         return job(d, {"Mai.lst"}, std::nullopt, std::nullopt, d.file("k.db"));
     },
     Kind::NotAFile, std::nullopt, "Die Datenbank „"},
    // Two outputs on one device are one file before either is no file.
    {"ClashBeforeADevice", [](const test::TempDir& d) { return job(d, {"Mai.lst"}, "/dev/null", "/dev/null"); },
     Kind::SameFile, Kind::SameFile, "die Schemadatei „/dev/null“"},
    {"NamedExchangeFileMissing",
     [](const test::TempDir& d) {
         Asked a = job(d, {"Mai.lst"});
         a.settings.exchangeFile = d.file("fehlt.xch");
         // This flag makes the missing file a problem. The next case leaves the same path without
         // the flag, as for a default, and passes.
         a.settings.exchangeFileNamed = true;
         return a;
     },
     Kind::NoExchangeFile, Kind::NoExchangeFile, "fehlt.xch“ gibt es nicht."},
    {"DefaultExchangeFileMissing",
     [](const test::TempDir& d) {
         Asked a = job(d, {"Mai.lst"});
         a.settings.exchangeFile = d.file("fehlt.xch");
         return a;
     },
     std::nullopt, std::nullopt, ""},
    {"ResultNameWithALineBreak", [](const test::TempDir& d) { return job(d, {"Mai.lst"}, d.file("a\nb.txt")); },
     Kind::ControlCharacter, std::nullopt, "enthält ein Steuerzeichen (an Byte-Position"},
};

} // namespace

TEST_P(FileProblems, FirstProblemWithItsMessage)
{
    test::TempDir dir;
    test::writeFile(dir.file("Mai.lst"), "x");
    const Asked a = GetParam().setup(dir);
    const auto every = a.files.firstProblem(a.settings);
    // Compares kinds as optionals, so a missing problem and an unexpected one both fail; it stops
    // the test before the message of a wrong problem is searched.
    ASSERT_EQ(every ? std::optional(every->kind) : std::nullopt, GetParam().everyRule);
    if (every) {
        EXPECT_NE(every->message.find(GetParam().message), std::string::npos) << every->message;
    }
    // With kOnlyClashes the device, the pipe, the line break in a name and the report named twice
    // all pass. A named exchange file that is missing is still reported, so this setting leaves
    // more than the clash rule in force.
    const auto window = a.files.firstProblem(a.settings, kOnlyClashes);
    EXPECT_EQ(window ? std::optional(window->kind) : std::nullopt, GetParam().clashesOnly);
}

INSTANTIATE_TEST_SUITE_P(Files, FileProblems, testing::ValuesIn(kProblemCases),
                         [](const auto& info) { return std::string(info.param.name); });
