// Bad input and failing disks through the converter: each row gives the exit
// status, the message, and what became of an earlier result file and script.
#include "cli/Convert.h"
#include "core/ReportFile.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

using namespace rastolin;
using test::readFile;
using test::writeFile;

namespace {

// What a row that takes over standard input or TMPDIR gives back afterwards.
int g_savedIn = -1;
// An empty value means TMPDIR was not set at all, so restoring it must unset the variable; setting
// it to an empty text would not be the same.
std::optional<std::string> g_savedTmp;

// A plain report that converts without a message: KONTO starts at offset 0 and NAME at offset 6,
// where the names Meier and Huber stand too. Its lines take 8 + 12 + 13 + 13 + 6 = 52 bytes, so
// anything appended begins at offset 52, a number the NulThenText row relies on.
const std::string kTable = "ANFANG\r\nKONTO NAME\r\n1     Meier\r\n2     Huber\r\nENDE\r\n";

// Says what became of r_lst.txt and r_lst.sql, which the test writes before each conversion. A row
// that sends its output to another path therefore expects Unchanged even when the conversion
// succeeds.
enum class Files {
    // Checked by both texts differing from the earlier ones; a row that cares about the new
    // content has to look at it in andThen.
    Replaced,   // both files written anew
    Unchanged,  // both earlier files byte-identical
    ResultOnly, // a new result file, and the earlier script gone with the old result
};

// The file system the row runs on: the test's folder, or a small one of its
// own (needs root) made read-only or filled up once the folder is prepared.
enum class Disk { Folder, ReadOnly, Full };

// One row of the table, filled by position, so the order of the fields is part of every entry in
// kCases. The test runs setup after it has written the earlier files and before it fills or locks
// the disk, then converts, checks status, message and files, and calls andThen last.
struct Case {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // nothing but letters and digits, as GoogleTest demands.
    const char* name;
    // Prepares the folder; returns the arguments after the program name.
    std::function<std::vector<std::string>(const std::string& dir)> setup;
    int status;
    // A text that standard error must hold; empty: standard error is empty.
    std::string message;
    Files files;
    // Rows that leave this out run in the plain temporary folder and need no special rights.
    Disk disk = Disk::Folder;
    // What else must hold of the folder afterwards.
    std::function<void(const std::string& dir)> andThen = {};
};

// The standard fixes the output of mt19937 for a given seed, so a row gets the same bytes on every
// platform and a failure can be repeated. Without withNul, zero bytes become 'x', which keeps the
// length at n and lets the input get past the check for NUL bytes.
std::string randomBytes(std::uint32_t seed, std::size_t n, bool withNul)
{
    std::mt19937 rng(seed);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(rng() & 0xff);
        if (!withNul && c == 0)
            c = 'x';
        s += c;
    }
    return s;
}

// Writes the report as r.lst and returns its path as the sole argument. With no -o given, the
// converter derives r_lst.txt and r_lst.sql from that name, which are the earlier files the test
// compares.
std::vector<std::string> report(const std::string& dir, const std::string& bytes)
{
    writeFile(dir + "/r.lst", bytes);
    return {dir + "/r.lst"};
}

// A small file system of our own, when we may mount one (as root, as CI runs).
bool mountTmpfs(const std::string& where, const char* options)
{
    // The mount point must exist before the mount. When the user is not root or the mount fails,
    // the folder stays behind and the caller has to remove it.
    std::filesystem::create_directories(where);
    return ::geteuid() == 0 && ::mount("tmpfs", where.c_str(), "tmpfs", 0, options) == 0;
}

// GoogleTest finds this through the argument's type and prints the row's name; without it a
// failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs once for each row of kCases; the fixture itself just undoes the faults a row may have
// switched on.
class BadInput : public testing::TestWithParam<Case> {
protected:
    // The read hook and the memory limit outlive a single test, so one left set would spill into
    // the rows after it. TearDown also runs when a check has failed, which makes it a better place
    // for this than the end of the test body.
    void TearDown() override
    {
        faults::onReportRead(nullptr);
        faults::setLineMemoryLimit(0);
    }
};

// Unmounts before the temporary folder around it is removed.
struct Unmount {
    // Stays empty until a mount has succeeded, so that a row in the plain folder or a skipped row
    // unmounts nothing.
    std::string dir;
    // MNT_DETACH takes the mount out of the folder tree at once even if a file on it is still
    // open, where a plain unmount would fail as busy and leave the temporary folder impossible to
    // remove.
    ~Unmount()
    {
        if (!dir.empty())
            ::umount2(dir.c_str(), MNT_DETACH);
    }
};

// The messages quote column numbers of the result file, which puts Sel and DVN before the report's
// own columns. The first report column is therefore number 3 there and the second number 4, as in
// „2017“ (Spalte 4) for the header KONTO 2017.
const Case kCases[] = {
    {"ReportMissing", [](const std::string& d) { return std::vector<std::string>{d + "/fehlt.lst"}; }, kExitFailed,
     "fehlt.lst", Files::Unchanged},
    {"EmptyReport", [](const std::string& d) { return report(d, ""); }, kExitOk, "keine Zeilen", Files::ResultOnly},
    {"RandomBinaryWithNul", [](const std::string& d) { return report(d, randomBytes(1, 4000, true)); }, kExitFailed,
     "NUL-Byte", Files::Unchanged},
    {"RandomBinaryWithoutNul", [](const std::string& d) { return report(d, randomBytes(2, 4000, false)); },
     kExitFailed, "Spaltenname", Files::ResultOnly},
    {"NulPadding", [](const std::string& d) { return report(d, kTable + std::string(100, '\0') + "\x1a"); }, kExitOk,
     "", Files::Replaced},
    {"NulThenText", [](const std::string& d) { return report(d, kTable + std::string("\0ENDE\r\n", 7)); },
     kExitFailed, "Byte-Position 52", Files::Unchanged},
    {"CrOnlyLineEnds", [](const std::string& d) { return report(d, "ANFANG\rKONTO NAME\r1     Meier\rENDE\r"); },
     kExitOk, "", Files::Replaced},
    {"MixedLineEnds", [](const std::string& d) { return report(d, "ANFANG\nKONTO NAME\r\n1     Meier\rENDE\n"); },
     kExitOk, "", Files::Replaced},
    {"NoMarkers", [](const std::string& d) { return report(d, "KONTO NAME\r\n1     Meier\r\n"); }, kExitOk, "",
     Files::Replaced},
    {"MarkersBeyondTheirWindows",
     [](const std::string& d) {
         std::string r = "KONTO NAME\r\nENDE\r\n";
         for (int i = 0; i < 120; ++i)
             r += std::to_string(1000 + i) + "  Name\r\n";
         return report(d, r + "ANFANG\r\n" + std::string(60, '#') + "\r\n");
     },
     kExitOk, "", Files::Replaced},
    {"OneHugeLineAmongManyShort",
     [](const std::string& d) {
         // The long value alone is 100 << 20 = 104,857,600 bytes, followed by 200,000 rows of 13
         // bytes. Padding every row to the longest would take about 19 TiB, so this row passes
         // only while memory use does not grow as longest line times number of lines.
         std::string r = "ANFANG\r\nKONTO NAME\r\n1     " + std::string(100 << 20, 'x') + "\r\n";
         for (int i = 0; i < 200000; ++i)
             r += "2     Huber\r\n";
         return report(d, r + "ENDE\r\n");
     },
     kExitOk, "", Files::Replaced},
    {"MoreThanFiftyColumns",
     [](const std::string& d) {
         // Names C10 to C69 stand over values 100 to 159, each four characters wide with its
         // blank, so the columns line up. The fiftieth name, at i = 49, is C59, and C60 is the
         // first one beyond it; that is why the message quotes them together.
         std::string header, row;
         for (int i = 0; i < 60; ++i) {
             header.append("C").append(std::to_string(i + 10)).append(" ");
             row.append(std::to_string(i + 100)).append(" ");
         }
         std::string r = "ANFANG\r\n";
         r.append(header).append("\r\n").append(row).append("\r\nENDE\r\n");
         return report(d, r);
     },
     // The fiftieth column takes in the names beyond it, blanks and all.
     kExitFailed, "Spaltenname „C59 C60", Files::ResultOnly},
    // A blank header goes with the blank lines, so the first row becomes the header.
    {"HeaderOfBlanksOnly", [](const std::string& d) { return report(d, "ANFANG\r\n        \r\n1     Meier\r\nENDE\r\n"); },
     kExitFailed, "„1“ (Spalte 3 der Ergebnisdatei) beginnt mit einer Ziffer", Files::ResultOnly},
    // Names a database would refuse bare, or store only one of.
    {"NameBeginsWithADigit", [](const std::string& d) { return report(d, "ANFANG\r\nKONTO 2017\r\n1     2\r\nENDE\r\n"); },
     kExitFailed, "„2017“ (Spalte 4 der Ergebnisdatei) beginnt mit einer Ziffer", Files::ResultOnly},
    {"NameIsAReservedWord", [](const std::string& d) { return report(d, "ANFANG\r\nKONTO ALTER\r\n1     42\r\nENDE\r\n"); },
     kExitFailed, "„ALTER“ (Spalte 4 der Ergebnisdatei) ist ein reserviertes Wort", Files::ResultOnly},
    {"NameRepeatsDvn", [](const std::string& d) { return report(d, "ANFANG\r\nKONTO dvn\r\n1     x\r\nENDE\r\n"); },
     kExitFailed, "gleicht dem Namen „DVN“", Files::ResultOnly},
    {"UnderscoreMakesTwoNamesEqual",
     [](const std::string& d) { return report(d, "ANFANG\r\nKTO_NR KTONR\r\n1      2\r\nENDE\r\n"); },
     kExitFailed, "gleicht dem Namen „KTONR“", Files::ResultOnly},
    {"ExchangePairMakesTwoNamesEqual",
     [](const std::string& d) {
         // The pair turns the header into "ORT  ORT_". Both names have four characters, so no
         // column moves, and once the underscore is dropped the second name equals the first.
         writeFile(d + "/rastolin-convert.xch", "NAME=ORT_\r\n");
         return report(d, "ANFANG\r\nORT  NAME\r\n1    x\r\nENDE\r\n");
     },
     kExitFailed, "gleicht dem Namen „ORT“", Files::ResultOnly},
    // A backslash that would end a value early where backslashes escape.
    {"BackslashBeforeAQuote", [](const std::string& d) { return report(d, "ANFANG\r\nKONTO NAME\r\n1     X\\\r\nENDE\r\n"); },
     kExitFailed, "Datenzeile 1 enthält einen Backslash direkt vor einem Anführungszeichen", Files::ResultOnly},
    {"OtherBackslashesWarn", [](const std::string& d) { return report(d, "ANFANG\r\nKONTO NAME\r\n1     C:\\temp\r\nENDE\r\n"); },
     kExitOk, "Warnung: in 1 Datenzeile steht ein Backslash", Files::Replaced},
    {"NamedExchangeFileMissing",
     [](const std::string& d) {
         // An exchange file asked for by name has to exist, whereas most rows have no
         // rastolin-convert.xch and convert without complaint.
         auto a = report(d, kTable);
         return std::vector<std::string>{"--xch", d + "/fehlt.xch", a[0]};
     },
     kExitFailed, "gibt es nicht", Files::Unchanged},
    // Outputs that would overwrite a report or each other: nothing is written.
    {"ResultIsTheReport",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"-o", a[0], a[0]};
     },
     kExitUsage, "sind dieselbe Datei", Files::Unchanged},
    {"ScriptIsTheReport",
     [](const std::string& d) {
         // The script's name is the result's name with the extension .sql, so -o r.txt leads to
         // r.sql, which is the report here. The clash is with a path that the user never typed as
         // an output.
         writeFile(d + "/r.sql", kTable);
         return std::vector<std::string>{"-o", d + "/r.txt", d + "/r.sql"};
     },
     kExitUsage, "sind dieselbe Datei", Files::Unchanged},
    {"SchemaIsTheResult",
     [](const std::string& d) {
         // The clash is with the default result name r_lst.txt, derived from r.lst, so the
         // comparison has to come after the derivation.
         auto a = report(d, kTable);
         return std::vector<std::string>{"--schema", d + "/r_lst.txt", a[0]};
     },
     kExitUsage, "sind dieselbe Datei", Files::Unchanged},
    {"ScriptWouldBeTheResult",
     [](const std::string& d) {
         // Replacing the extension of r_lst.sql by .sql gives the same path again, so result and
         // script would be one file.
         auto a = report(d, kTable);
         return std::vector<std::string>{"-o", d + "/r_lst.sql", a[0]};
     },
     kExitUsage, "sind dieselbe Datei", Files::Unchanged},
    {"ExchangeFileIsAFolder",
     [](const std::string& d) {
         // A folder under the default name must be reported, not treated as if there were no
         // exchange file.
         std::filesystem::create_directory(d + "/rastolin-convert.xch");
         return report(d, kTable);
     },
     kExitFailed, "Austauschdatei", Files::Unchanged},
    {"ExchangeFileWithEmptyNames",
     [](const std::string& d) {
         // One pair without an old name and one without a new name. NAME= shrinks the header by
         // four characters, which brings the warning about a changed length, but the conversion
         // still succeeds.
         writeFile(d + "/rastolin-convert.xch", "=LEER\r\nNAME=\r\n");
         return report(d, kTable);
     },
     kExitOk, "Längenänderung", Files::Replaced},
    {"ExchangePairChangesLength",
     [](const std::string& d) {
         // Four characters become eight, so whatever follows the name in the header shifts by four
         // against the data rows; that is warned of, not refused.
         writeFile(d + "/rastolin-convert.xch", "NAME=NACHNAME\r\n");
         return report(d, kTable);
     },
     kExitOk, "Längenänderung", Files::Replaced},
    {"TargetFolderMissing",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"-o", d + "/fehlt/r_lst.txt", a[0]};
     },
     kExitFailed, "nicht gefunden", Files::Unchanged},
    {"TargetIsAFolder",
     [](const std::string& d) {
         std::filesystem::create_directory(d + "/ziel.txt");
         auto a = report(d, kTable);
         return std::vector<std::string>{"-o", d + "/ziel.txt", a[0]};
     },
     kExitFailed, "das ist ein Ordner", Files::Unchanged},
    {"ScriptPathIsAFolder",
     [](const std::string& d) {
         // The earlier script must go first, since a folder cannot be created over a file. The
         // test then skips the comparison of the script, but still requires the earlier result to
         // be untouched although the script is what fails.
         std::filesystem::remove(d + "/r_lst.sql");
         std::filesystem::create_directory(d + "/r_lst.sql");
         return report(d, kTable);
     },
     kExitFailed, "SQL-Skript", Files::Unchanged},
    {"ResultNameWithoutExtension",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"-o", d + "/ergebnis", a[0]};
     },
     kExitOk, "", Files::Unchanged /* the earlier pair is not the target */},
    {"ReadOnlyFileSystem", [](const std::string& d) { return report(d, kTable); }, kExitFailed, "schreibgeschützt",
     Files::Unchanged, Disk::ReadOnly},
    {"FullDisk", [](const std::string& d) { return report(d, kTable); }, kExitFailed, "kein Platz", Files::Unchanged,
     Disk::Full},
    {"StandardInputSpooledOntoAFullDisk",
     [](const std::string& d) {
         // Read twice, the standard input is kept in a temporary file in
         // TMPDIR, here the folder that is about to fill up.
         std::string r = "ANFANG\r\nKONTO NAME\r\n";
         // 20,000 rows of 13 bytes are about 260 KB against a file system of 64 KB, so in.lst is
         // stored only as far as it fits and leaves no room for a second copy.
         for (int i = 0; i < 20000; ++i)
             r += "1     Meier\r\n";
         writeFile(d + "/in.lst", r + "ENDE\r\n");
         // Descriptor 0 belongs to the whole test process, so it is duplicated before the file
         // takes its place; andThen puts it back and closes the duplicate.
         g_savedIn = ::dup(0);
         const int in = ::open((d + "/in.lst").c_str(), O_RDONLY);
         ::dup2(in, 0);
         ::close(in);
         // Copies the text, because the pointer from getenv need not stay valid once setenv
         // changes the variable.
         g_savedTmp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
         ::setenv("TMPDIR", d.c_str(), 1);
         return std::vector<std::string>{"--types", "-o", d + "/r_lst.txt", "-"};
     },
     kExitFailed, "kein Platz mehr auf dem Datenträger.", Files::Unchanged, Disk::Full,
     [](const std::string&) {
         ::dup2(g_savedIn, 0);
         ::close(g_savedIn);
         // Restores exactly one of two states: the earlier value, or no variable at all.
         if (g_savedTmp)
             ::setenv("TMPDIR", g_savedTmp->c_str(), 1);
         else
             ::unsetenv("TMPDIR");
     }},
    {"ReportShrinksWhileRead",
     [](const std::string& d) {
         // 300,000 rows make a report of about 3.9 MB, so nearly all of it is lost when the hook
         // cuts the file to 10 bytes.
         std::string r = "ANFANG\r\nKONTO NAME\r\n";
         for (int i = 0; i < 300000; ++i)
             r += "1     Meier\r\n";
         auto a = report(d, r + "ENDE\r\n");
         // The hook runs inside the conversion, after setup has returned, so it captures the path
         // by value; a reference to the local a would dangle. It clears itself so that the file is
         // cut once.
         faults::onReportRead([path = a[0]](std::uint64_t) {
             EXPECT_EQ(::truncate(path.c_str(), 10), 0);
             faults::onReportRead(nullptr);
         });
         return a;
     },
     kExitFailed, "beim Lesen kürzer geworden", Files::Unchanged},
    {"ResultIsASymbolicLink",
     [](const std::string& d) {
         // The earlier result moves into a subfolder and a link takes its old place. The link's
         // target is relative, so it is resolved from the link's own folder and not from the
         // current directory.
         std::filesystem::create_directory(d + "/real");
         std::filesystem::rename(d + "/r_lst.txt", d + "/real/r_lst.txt");
         std::filesystem::create_symlink("real/r_lst.txt", d + "/r_lst.txt");
         return report(d, kTable);
     },
     kExitOk, "", Files::Replaced, Disk::Folder,
     // The link stays a link, and the file it names holds the new result.
     [](const std::string& d) {
         // Writing a new file and renaming it over r_lst.txt would replace the link and leave the
         // old text in real/, which these checks would catch. "Sel,DVN,KONTO,NAME" and its line
         // end are exactly 20 characters, hence the substring.
         EXPECT_TRUE(std::filesystem::is_symlink(d + "/r_lst.txt"));
         EXPECT_EQ(std::filesystem::read_symlink(d + "/r_lst.txt"), "real/r_lst.txt");
         EXPECT_EQ(readFile(d + "/real/r_lst.txt").substr(0, 20), "Sel,DVN,KONTO,NAME\r\n");
     }},
    {"ScriptWriteProtected",
     [](const std::string& d) {
         // Mode bits do not stop root from writing, and a rename over the file needs rights on the
         // folder, not on the file. The row therefore relies on the converter looking at the mode
         // itself. The temporary folder can still be removed, for the same reason.
         std::filesystem::permissions(d + "/r_lst.sql", std::filesystem::perms::owner_read);
         return report(d, kTable);
     },
     kExitFailed, "die Datei ist schreibgeschützt", Files::Unchanged},
    {"ReportIsACharacterDevice",
     [](const std::string& d) { return std::vector<std::string>{"-o", d + "/r_lst.txt", "/dev/zero"}; }, kExitFailed,
     "ist ein Gerät, kein Bericht", Files::Unchanged},
    {"LineLongerThanHalfTheMemory",
     [](const std::string& d) {
         // The line is a little over 3 MiB against a limit of 1 MiB, so the refusal can be tested
         // without using up real memory.
         faults::setLineMemoryLimit(1 << 20);
         return report(d, "ANFANG\r\nKONTO NAME\r\n1     " + std::string(3 << 20, 'x') + "\r\nENDE\r\n");
     },
     kExitFailed, "braucht mehr als die Hälfte des verfügbaren Speichers", Files::Unchanged},
    {"LineWithinHalfTheMemory",
     [](const std::string& d) {
         // The same line as in the row before, now with a limit of 8 MiB: 3 MiB fits even into
         // half of that.
         faults::setLineMemoryLimit(8 << 20);
         return report(d, "ANFANG\r\nKONTO NAME\r\n1     " + std::string(3 << 20, 'x') + "\r\nENDE\r\n");
     },
     kExitOk, "", Files::Replaced},
    // The schema goes in place with the pair, or nothing does.
    {"SchemaWriteProtected",
     [](const std::string& d) {
         // The text must be exactly this one, since the test compares any s.csv it finds with it
         // when the files are to stay unchanged. Result and script must stay as well, although the
         // schema is the output that is refused.
         writeFile(d + "/s.csv", "earlier schema\n");
         std::filesystem::permissions(d + "/s.csv", std::filesystem::perms::owner_read);
         auto a = report(d, kTable);
         return std::vector<std::string>{"--schema", d + "/s.csv", a[0]};
     },
     kExitFailed, "Die Schemadatei", Files::Unchanged},
    {"SchemaFolderMissing",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"--schema", d + "/fehlt/s.csv", a[0]};
     },
     kExitFailed, "Die Schemadatei", Files::Unchanged},
    {"SchemaIsAFolder",
     [](const std::string& d) {
         std::filesystem::create_directory(d + "/s.csv");
         auto a = report(d, kTable);
         return std::vector<std::string>{"--schema", d + "/s.csv", a[0]};
     },
     kExitFailed, "das ist ein Ordner", Files::Unchanged},
    // An output a file put in place would not reach.
    {"ResultIsStandardOutput",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"-o", "/dev/stdout", a[0]};
     },
     kExitUsage, "Die Ergebnisdatei „/dev/stdout“ ist ein geöffneter Datenstrom, keine Datei", Files::Unchanged},
    {"ResultIsADevice",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"-o", "/dev/null", a[0]};
     },
     kExitUsage, "„/dev/null“ ist ein Gerät, keine Datei", Files::Unchanged},
    {"ScriptIsAFifo",
     [](const std::string& d) {
         // mkfifo fails if the name is taken, so the earlier script is removed first. Opening a
         // FIFO for writing waits for a reader, so the converter has to refuse it before opening
         // it or this row would hang.
         std::filesystem::remove(d + "/r_lst.sql");
         ::mkfifo((d + "/r_lst.sql").c_str(), 0600);
         return report(d, kTable);
     },
     kExitUsage, "Das SQL-Skript „" /* the path follows */, Files::Unchanged},
    {"SchemaIsADevice",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"--schema", "/dev/tty", a[0]};
     },
     kExitUsage, "Die Schemadatei „/dev/tty“ ist ", Files::Unchanged},
    {"NamedExchangeFileNameTooLong",
     [](const std::string& d) {
         // 5,000 characters exceed both the 255 bytes Linux file systems commonly allow for a name
         // and the 4,096 bytes for a path, so the error differs from that of a file that does not
         // exist.
         auto a = report(d, kTable);
         return std::vector<std::string>{"--xch", d + "/" + std::string(5000, 'x') + ".xch", a[0]};
     },
     kExitFailed, "kann nicht gelesen werden: der Name ist zu lang.", Files::Unchanged},
    {"DatabaseIsTheResult",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"--sqlite", d + "/r_lst.txt", a[0]};
     },
     kExitUsage, "und die Datenbank „", Files::Unchanged},
    {"DatabaseIsAFifo",
     [](const std::string& d) {
         ::mkfifo((d + "/k.db").c_str(), 0600);
         auto a = report(d, kTable);
         return std::vector<std::string>{"--no-files", "--sqlite", d + "/k.db", a[0]};
     },
     kExitUsage, "Die Datenbank „", Files::Unchanged},
    {"ExchangeFileWithANulByte",
     [](const std::string& d) {
         // The length is given because a plain literal would end at the NUL. NAME=NACH fills bytes
         // 0 to 8, the NUL is byte 9 as the message says, and NAME with its line end brings the
         // total to 16.
         writeFile(d + "/rastolin-convert.xch", std::string("NAME=NACH\0NAME\r\n", 16));
         return report(d, kTable);
     },
     kExitFailed, "an Byte-Position 9 ein NUL-Byte", Files::Unchanged},
    {"ExchangeFileOfBinaryJunk",
     [](const std::string& d) {
         std::string junk = randomBytes(7, 60000, false);
         std::replace(junk.begin(), junk.end(), '=', 'x');
         writeFile(d + "/rastolin-convert.xch", "\r\n" + junk);
         return report(d, kTable);
     },
     kExitOk, "Zeilen sind kein Paar ALT=NEU und bleiben ohne Wirkung (die erste: Zeile 2)", Files::Replaced},
    // The limits of 64 KB: on the exchange file, and on the header while the
    // pairs are applied; up to them all goes through.
    {"ExchangeFileOf64KB",
     [](const std::string& d) {
         // 5,957 pairs of 11 bytes make 65,527, since one more would pass the limit; nine line
         // feeds then bring the file to exactly 65,536. NAME=NAME changes nothing, so no warning
         // about a changed length appears.
         std::string xch;
         while (xch.size() + 11 <= (64 << 10))
             xch += "NAME=NAME\r\n";
         xch.resize(64 << 10, '\n');
         writeFile(d + "/rastolin-convert.xch", xch);
         return report(d, kTable);
     },
     kExitOk, "", Files::Replaced},
    {"ExchangeFileOver64KB",
     [](const std::string& d) {
         // 11 + 65,526 = 65,537 bytes, one more than the row above, so the two rows together pin
         // the limit to the byte.
         writeFile(d + "/rastolin-convert.xch", "NAME=NAME\r\n" + std::string((64 << 10) - 10, '\n'));
         return report(d, kTable);
     },
     kExitFailed, "rastolin-convert.xch“ ist größer als 64 KB (65.536 Bytes) und wird nicht angewandt",
     Files::Unchanged},
    {"HeaderOver64KBWithExchangeFile",
     [](const std::string& d) {
         // The header is 10 + 65,524 + 3 = 65,537 characters, one over the limit, while the
         // exchange file itself is tiny.
         writeFile(d + "/rastolin-convert.xch", "NAME=NAME\r\n");
         return report(d, "ANFANG\r\nKONTO NAME" + std::string((64 << 10) - 12, ' ') + "ORT\r\n1     Meier\r\nENDE\r\n");
     },
     kExitFailed, "Die Kopfzeile ist länger als 64 KB (65.536 Bytes); auf so lange Kopfzeilen wird die Austauschdatei",
     Files::Unchanged},
    {"HeaderOver64KBWithoutExchangeFile",
     [](const std::string& d) {
         // The same header as in the row before but without an exchange file: the limit belongs to
         // applying the pairs, not to converting.
         return report(d, "ANFANG\r\nKONTO NAME" + std::string((64 << 10) - 12, ' ') + "ORT\r\n1     Meier\r\nENDE\r\n");
     },
     kExitOk, "", Files::Replaced},
    {"ExchangePairsGrowTheHeaderTo64KB",
     [](const std::string& d) {
         // The header starts with 10 + 986 + 3 = 999 characters. The pair replaces the 3 of ORT by
         // 3 + 64,536 + 1 = 64,540, which gives 996 + 64,540 = 65,536, exactly the limit. The
         // exchange file is 64,546 bytes and so within its own limit.
         writeFile(d + "/rastolin-convert.xch", "ORT=ORT" + std::string((64 << 10) - 1000, ' ') + "X\r\n");
         return report(d, "ANFANG\r\nKONTO NAME" + std::string(986, ' ') + "ORT\r\n1     Meier\r\nENDE\r\n");
     },
     kExitOk, "Längenänderung", Files::Replaced},
    {"ExchangePairsGrowTheHeaderPast64KB",
     [](const std::string& d) {
         writeFile(d + "/rastolin-convert.xch", "ORT=ORT" + std::string((64 << 10) - 1000, ' ') + "X\r\nX=XY\r\n");
         return report(d, "ANFANG\r\nKONTO NAME" + std::string(986, ' ') + "ORT\r\n1     Meier\r\nENDE\r\n");
     },
     kExitFailed, "Das Paar in Zeile 2 der Austauschdatei „" /* the path follows */, Files::Unchanged},
    // Losses almost certainly not meant: warned of, no byte of the files changed.
    {"HeaderBeginsWith30Blanks",
     [](const std::string& d) {
         return report(d, "ANFANG\r\n" + std::string(30, ' ') + "KONTO  NAME\r\n4711" + std::string(30, ' ')
                              + "Meier\r\n" + std::string(30, ' ') + "4712   Huber\r\nENDE\r\nx\r\n");
     },
     kExitOk,
     "Warnung: Die Kopfzeile beginnt mit 30 Leerzeichen; daher wurde 1 Zeile, die 30 Leerzeichen in Folge hat, als "
     "wiederholte Kopfzeile entfernt (die erste: Zeile 3).",
     Files::Replaced},
    {"FirstLineOfBlanks",
     [](const std::string& d) {
         return report(d, "   \r\nANFANG\r\nKONTO NAME\r\n   4711 Meier\r\n   4712 Huber\r\nENDE\r\nx\r\n");
     },
     kExitOk,
     "Warnung: Die erste Zeile des Berichts hat in ihren ersten 30 Zeichen nur Leerzeichen; daher wurden 2 Zeilen, die "
     "ebenso beginnen, als Seitenkopf entfernt (die erste: Zeile 4).",
     Files::Replaced},
    {"TextLeftOfTheFirstColumn",
     [](const std::string& d) { return report(d, "ANFANG\r\n  KONTO NAME\r\n  4711  Meier\r\nDM4712  Huber\r\nENDE\r\nx\r\n"); },
     kExitOk,
     "Warnung: In 1 Datenzeile steht Text links der ersten Spalte, der in keine Spalte kommt und im Ergebnis fehlt "
     "(die erste: Zeile 4).",
     Files::Replaced},
    {"RowThatBeginsLikeTheHeader",
     [](const std::string& d) {
         return report(d, "ANFANG\r\nKONTO NAME                    ORT\r\n4711  Meier                   Bonn\r\n"
                          "KONTO NAME                    Ulm\r\nENDE\r\nx\r\n");
     },
     kExitOk,
     "Warnung: 1 Zeile wurde als wiederholte Kopfzeile entfernt, obwohl sie der Kopfzeile nur in deren ersten 30 "
     "Zeichen gleicht (die erste: Zeile 4); ist es eine Datenzeile, fehlt sie im Ergebnis.",
     Files::Replaced},
    // The result is written when the script is refused: what it lost is told too.
    {"CutValueWarnedWhenTheScriptIsRefused",
     [](const std::string& d) { return report(d, "ANFANG\r\nKONTO B(x)\r\n47119999 Meier\r\nENDE\r\n"); },
     kExitFailed, "Warnung: in 1 Datenzeile läuft ein Wert über eine Spaltengrenze und wird zerschnitten",
     Files::ResultOnly},
    {"WrongTotal",
     [](const std::string& d) {
         auto a = report(d, "ANFANG\r\nKONTO                   BETRAG\r\n4711                      12,50\r\n"
                            "             Summe        12,40\r\nENDE\r\nx\r\n");
         // Puts the option before the report's path; the test adds the program name in front of
         // both later.
         a.insert(a.begin(), "--check-totals");
         return a;
     },
     kExitFailed, "Die Summenzeile in Zeile 4 von „", Files::Unchanged},
    {"RejectsFolderMissing",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"--rejects", d + "/fehlt/weg.csv", a[0]};
     },
     kExitFailed, "Die Liste der entfernten Zeilen", Files::Unchanged},
    {"RejectsIsTheResult",
     [](const std::string& d) {
         auto a = report(d, kTable);
         return std::vector<std::string>{"--rejects", d + "/r_lst.txt", a[0]};
     },
     kExitUsage, "und die Liste der entfernten Zeilen „", Files::Unchanged},
};

} // namespace

// Prepares the disk and the earlier files, lets the row set up its input, and only then breaks the
// disk, because setup still has to write to it. The checks after the conversion are EXPECTs, so a
// failed one does not keep andThen from running.
TEST_P(BadInput, StatusMessageAndFiles)
{
    const Case& c = GetParam();
    test::TempDir tmp;
    // Declared after tmp because locals are destroyed in reverse order: the mount has to go before
    // TempDir removes the folder that holds it.
    Unmount unmount;
    std::string dir = tmp.path().string();
    if (c.disk != Disk::Folder) {
        dir = tmp.file("fs");
        // 64 KB is quickly filled up; the read-only disk gets 1 MB so that preparing it cannot run
        // out of space.
        if (!mountTmpfs(dir, c.disk == Disk::Full ? "size=64k" : "size=1m")) {
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root); this row runs in CI";
        }
        // Set only once the mount stands, so the destructor never tries to unmount a plain folder.
        unmount.dir = dir;
    }
    // Written before setup runs, since several rows move, delete, protect or replace these two
    // files.
    writeFile(dir + "/r_lst.txt", "earlier result\r\n");
    writeFile(dir + "/r_lst.sql", "earlier script\r\n");
    auto args = c.setup(dir);
    if (c.disk == Disk::Full) {
        // Fill what is left, so the first block of the new result fails.
        std::ofstream fill(dir + "/fill", std::ios::binary);
        // Blocks are written until the stream reports a failure; with the space used up, that is
        // what ends the loop.
        const std::string block(4096, 'f');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())))
            ;
    } else if (c.disk == Disk::ReadOnly) {
        // A remount changes just the flags, so source, type and options can be null. Failure ends
        // the test here, as a disk still writable would make the later checks meaningless.
        ASSERT_EQ(::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    // The program's path lies in the outer temporary folder, not on the small file system. For
    // rows in the plain folder it is the folder that holds rastolin-convert.xch.
    args.insert(args.begin(), tmp.file("rastolin-convert"));
    std::ostringstream out, err;
    EXPECT_EQ(convertCommand(args, out, err), c.status) << err.str();
    if (c.message.empty()) {
        // A row without a message demands complete silence, so an unexpected warning fails it even
        // when the status is right.
        EXPECT_EQ(err.str(), "");
    } else {
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    // Applies to rows that prepared an earlier schema; a missing s.csv or a folder of that name is
    // passed over.
    if (std::filesystem::is_regular_file(dir + "/s.csv") && c.files == Files::Unchanged) {
        EXPECT_EQ(readFile(dir + "/s.csv"), "earlier schema\n");
    }

    // Also true when the script is a FIFO. Reading one would wait for a writer and hang the test,
    // so the comparison below is left out for anything but a regular file.
    const bool sqlIsFolder = !std::filesystem::is_regular_file(dir + "/r_lst.sql");
    switch (c.files) {
    case Files::Unchanged:
        EXPECT_EQ(readFile(dir + "/r_lst.txt"), "earlier result\r\n");
        if (!sqlIsFolder) {
            EXPECT_EQ(readFile(dir + "/r_lst.sql"), "earlier script\r\n");
        }
        break;
    case Files::ResultOnly:
        // An earlier script left beside a new result would describe a table that no longer matches
        // it, so the script must be gone and not merely unchanged.
        EXPECT_NE(readFile(dir + "/r_lst.txt"), "earlier result\r\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/r_lst.sql"));
        break;
    case Files::Replaced:
        EXPECT_NE(readFile(dir + "/r_lst.txt"), "earlier result\r\n");
        EXPECT_NE(readFile(dir + "/r_lst.sql"), "earlier script\r\n");
        break;
    }
    // Looks for leftover temporary files in subfolders too. The dot in front matters:
    // rastolin-convert.xch has none and is not mistaken for one.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".rastolin-"), std::string::npos) << e.path();
    if (c.andThen)
        c.andThen(dir);
}

// The third argument names each test after its row instead of its index, so a single row can be
// picked with a filter and keeps its name when others are inserted before it.
INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Converts the same four lines three times, with CR LF, CR and LF, and expects identical result
// bytes. The table's rows for odd line ends check only that new files were written, not that they
// agree.
TEST(BadInputOutputs, LineEndsDoNotChangeTheResult)
{
    test::TempDir tmp;
    std::string results[3];
    const char* ends[] = {"\r\n", "\r", "\n"};
    for (int i = 0; i < 3; ++i) {
        std::string r;
        for (const char* l : {"ANFANG", "KONTO NAME", "1     Meier", "ENDE"})
            r += std::string(l) + ends[i];
        writeFile(tmp.file("r.lst"), r);
        std::ostringstream out, err;
        // Stops at the first failure, because r_lst.txt would otherwise still hold the result of
        // the round before and the comparison could pass on old bytes.
        ASSERT_EQ(convertCommand({tmp.file("x"), tmp.file("r.lst")}, out, err), kExitOk);
        results[i] = readFile(tmp.file("r_lst.txt"));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}
