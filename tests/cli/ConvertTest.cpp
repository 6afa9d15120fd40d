#include "cli/Convert.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace rastolin;
using test::readFile;

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

class Convert : public testing::Test {
protected:
    Outcome run(std::vector<std::string> reports)
    {
        reports.insert(reports.begin(), dir.file("rastolin-convert"));
        std::ostringstream out, err;
        const int status = convertCommand(reports, out, err);
        return {status, out.str(), err.str()};
    }
    std::string copyOfSample()
    {
        const auto p = dir.file("Mai.lst");
        test::writeFile(p, readFile(test::dataFile("e2e/Mai.lst")));
        return p;
    }
    test::TempDir dir;
};

} // namespace

TEST_F(Convert, SampleReportGivesTheExpectedBytes)
{
    const auto r = run({copyOfSample()});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("Mai_lst.txt")), readFile(test::dataFile("e2e/Mai_lst.txt")));
    EXPECT_EQ(readFile(dir.file("Mai_lst.sql")), readFile(test::dataFile("e2e/Mai_lst.sql")));
}

TEST_F(Convert, SeveralReportsAreJoinedUnderTheFirstName)
{
    const auto first = copyOfSample();
    const auto second = dir.file("Juni.lst");
    test::writeFile(second, "  4799     Zweiter Bericht                           1,00\r\n");
    const auto r = run({first, second});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    // The second report's line lands after the first's end marker, in the trailer.
    EXPECT_EQ(readFile(dir.file("Mai_lst.txt")), readFile(test::dataFile("e2e/Mai_lst.txt")));
}

TEST_F(Convert, ExchangeFileBesideTheProgramRenamesColumns)
{
    test::writeFile(dir.file("rastolin-convert.xch"), "KTO_NR=KONTO_\r\nORT=STADT\r\n");
    const auto r = run({copyOfSample()});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(readFile(dir.file("Mai_lst.txt")).substr(0, 32), "Sel,DVN,KONTO,NAME,STADT,BETRAG\r");
}

struct FailCase {
    const char* name;
    std::string reportBytes; // empty: no report file at all
    bool xchIsFolder;
    int status;
    std::string message;
    bool resultWritten;
};

class ConvertFailures : public Convert, public testing::WithParamInterface<FailCase> {};

TEST_P(ConvertFailures, ExitStatusMessageAndFiles)
{
    const auto& c = GetParam();
    const auto report = dir.file("r.lst");
    if (!c.reportBytes.empty())
        test::writeFile(report, c.reportBytes);
    if (c.xchIsFolder)
        std::filesystem::create_directory(dir.file("rastolin-convert.xch"));
    const auto r = run({report});
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::exists(dir.file("r_lst.txt")), c.resultWritten);
    EXPECT_FALSE(std::filesystem::exists(dir.file("r_lst.sql")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertFailures,
    testing::Values(
        FailCase{"MissingReport", "", false, kExitFailed, "r.lst", false},
        FailCase{"TextAfterNul", std::string("ANFANG\r\nA B\r\n\0\0ENDE\r\n", 20), false, kExitFailed,
                 "Byte-Position 13", false},
        FailCase{"ExchangeFileIsAFolder", "ANFANG\r\nA B\r\n1 2\r\nENDE\r\n", true, kExitFailed, "Austauschdatei",
                 false},
        FailCase{"UnsafeColumnName", "ANFANG\r\nA B);DROP\r\n1 2\r\nENDE\r\n", false, kExitFailed,
                 "„B);DROP“", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Convert, NoReportIsWrongUsage)
{
    const auto r = run({});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("Aufruf"), std::string::npos);
}
