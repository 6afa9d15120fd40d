#include "core/TextRules.h"
#include "steps/ApplyStructure.h"
#include "steps/Charset.h"
#include "output/Save.h"
#include "steps/Structure.h"
#include "TestUtil.h"
#include "feed/Feeders.h"

#include <gtest/gtest.h>

#include <random>

using namespace rastolin;
using Lines = std::vector<std::string>;

namespace {

// Runs the analysis and the cut on a list, as the automatic job does.
Lines applied(Lines in, std::string resultName = "C:\\d\\report_lst.txt")
{
    auto s = test::jobWith(std::move(in));
    s.files = JobFiles::of({}, std::move(resultName));
    test::RecordingHost h;
    test::tickStep(s, h, Step::AnalyseStructure);
    test::tickStep(s, h, Step::ApplyStructure);
    return s.work.workList->lines();
}

struct FieldCase {
    const char* name;
    std::string value, field;
};
class Fields : public testing::TestWithParam<FieldCase> {};

} // namespace

struct ApplyCase {
    const char* name;
    Lines in, out;
};
class ApplyCases : public testing::TestWithParam<std::tuple<ApplyCase, test::Feeder>> {};

// The analysis and the cut, as the automatic job runs them: over the list
// with the table built once the longest line is known, or chained over the
// stream with the last column open to the end of every line.
TEST_P(ApplyCases, RowsOfQuotedFields)
{
    const auto& [c, feeder] = GetParam();
    if (feeder == test::Feeder::List) {
        EXPECT_EQ(applied(c.in), c.out);
        return;
    }
    StructureStage structure;
    ApplyStage apply(structure.openTable(), "report_lst");
    structure.connect(&apply);
    EXPECT_EQ(test::runThrough(structure, apply, c.in, feeder), c.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyCases, testing::Combine(testing::Values(
    ApplyCase{"WorkedExample", {"KONTO   NAME        BETRAG  ", "815     Muster      12,50   "},
              {R"("Sel","DVN","KONTO","NAME","BETRAG")", R"("","report_lst","815","Muster","12,50")"}},
    ApplyCase{"ValuesAreTrimmedQuotedAndUnderscoresLeaveOnlyTheHeader",
              {"KTO_NR  NAME", "A_B     \tMuster Nord  ", "1       5\"x"},
              {R"("Sel","DVN","KTONR","NAME")", R"("","report_lst","A_B","Muster Nord")",
               R"("","report_lst","1","5""x")"}},
    ApplyCase{"NameInsideEarlierNameCutsTheHeaderByWidth", {"KTONR NR", "12345678"},
              {R"("Sel","DVN","KTO","NR NR")", R"("","report_lst","123","45678")"}},
    ApplyCase{"NonPositiveWidthGivesEmptyFieldsEverywhere", {"A B A", "1 2 3"},
              {R"("Sel","DVN","A","","A B A")", R"("","report_lst","1","","1 2 3")"}},
    ApplyCase{"HeaderAlone", {"A  B"}, {R"("Sel","DVN","A","B")"}},
    ApplyCase{"EmptyList", {}, {}}),
    test::kBothFeeders), test::caseName<ApplyCase>);

TEST(ApplyStructure, EmptyTableLeavesOnlyTheLeadingFields)
{
    auto s = test::jobWith({"irgendwas", "1"});
    s.files = JobFiles::of({}, std::string("/tmp/x"));
    test::RecordingHost h;
    setStep(s, h, Step::ApplyStructure, true); // no analysis since start: the table is empty
    EXPECT_EQ(s.work.workList->lines(), (Lines{R"("Sel","DVN",)", R"("","x",)"}));
}

// A row made as the rule reads: every column cut, trimmed and quoted on its
// own, against the maker's one pass, for tables whose columns overlap, have
// no width or lie past the line, and lines with quotes and blanks anywhere.
TEST(ApplyStructure, RowsAgreeWithCuttingEachColumnAlone)
{
    std::mt19937 rng(11);
    const char alphabet[] = {' ', ' ', ' ', '"', 'a', 'b', '\t', '\x8e', '_'};
    for (int round = 0; round < 3000; ++round) {
        ColTableArray table{};
        const int columns = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < columns; ++k) {
            table[k].ColName = "C" + std::to_string(k);
            table[k].ColPos = static_cast<std::int32_t>(rng() % 40) - 2;
            table[k].ColLen = rng() % 8 == 0 ? INT32_MAX : static_cast<std::int32_t>(rng() % 24) - 2;
        }
        std::string line(rng() % 48, ' ');
        for (auto& c : line)
            c = alphabet[rng() % sizeof alphabet];
        std::string want = R"("","r",)";
        for (int k = 0; k < columns; ++k) {
            if (k)
                want += ',';
            appendField(want, trimView(cutView(line, table[k].ColPos, table[k].ColLen)));
        }
        std::string got;
        RowMaker(table, "r").make(1, line, got);
        ASSERT_EQ(got, want) << round << " line \"" << line << "\"";
    }
}

TEST(ApplyStructure, BaseNameIsCutBeforeTheFirstPoint)
{
    EXPECT_EQ(baseNameOf("C:\\d\\report.lst.txt"), "report");
    EXPECT_EQ(baseNameOf("/data.alt/Mai_lst.txt"), "Mai_lst");
    EXPECT_EQ(baseNameOf("C:\\d\\ohnepunkt"), "ohnepunkt");
}

TEST_P(Fields, InnerQuotesAreDoubled)
{
    std::string out;
    appendField(out, GetParam().value);
    EXPECT_EQ(out, GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Quoting, Fields,
    testing::Values(FieldCase{"Empty", "", R"("")"}, FieldCase{"Plain", "12,50", R"("12,50")"},
                    FieldCase{"QuoteInside", "5\"x", R"("5""x")"}, FieldCase{"OnlyQuotes", "\"\"", R"("""""")"},
                    FieldCase{"QuoteAtEnds", "\"a\"", R"("""a""")"}),
    [](const auto& info) { return std::string(info.param.name); });


struct DvnCase {
    const char* name;
    TargetCharset target;
    std::string result; // the result file's name, as the file system gives it
    Lines out;
};
class DvnNames : public testing::TestWithParam<std::tuple<DvnCase, test::Feeder>> {};

// The DVN comes from the result file's name, which is no report text: the
// file system gives it in UTF-8, and it is written in the target's code,
// while the report's own text goes there from its OEM code page. In code
// page 1252 "Müller" is no longer "MÃ¼ller".
TEST_P(DvnNames, TheFileNameIsWrittenInTheTargetsCode)
{
    const auto& [c, feeder] = GetParam();
    // Rows enough for the split feeder to cut pieces once the chain settled.
    Lines in{"KONTO  ORT"};
    for (int i = 0; i < 8; ++i)
        in.push_back("4711   K\x94ln");
    Lines expected{c.out.front()};
    expected.insert(expected.end(), 8, c.out.back());
    JobSettings settings;
    settings.charset = c.target;
    if (feeder == test::Feeder::List) {
        auto s = test::jobWith(in);
        s.settings = settings;
        s.files = JobFiles::of({}, c.result);
        test::RecordingHost h;
        for (const Step step : {Step::AnalyseStructure, Step::ApplyStructure, Step::ConvertCharset})
            test::tickStep(s, h, step);
        EXPECT_TRUE(s.step(Step::ConvertCharset).ran);
        EXPECT_EQ(s.work.workList->lines(), expected);
        return;
    }
    const std::string dvn = dvnOf(c.result, resultText(settings));
    StructureStage structure;
    ApplyStage apply(structure.openTable(), dvn);
    CharsetStage charset(c.target, OemPage::Cp850, dataRowLead(dvn));
    structure.connect(&apply);
    apply.connect(&charset);
    test::FeederRan ran;
    EXPECT_EQ(test::runThrough(structure, charset, in, feeder, ListFeed::Rebuild, &ran), expected);
    if (feeder == test::Feeder::Split) {
        EXPECT_GT(ran.pieces, 0u);
    }
    EXPECT_EQ(ran.otherThread, feeder == test::Feeder::Threaded);
}

INSTANTIATE_TEST_SUITE_P(Cases, DvnNames, testing::Combine(testing::Values(
    DvnCase{"Ansi", TargetCharset::Ansi, "/d/M\xc3\xbcller \xe2\x82\xac.lst.txt",
            {R"("Sel","DVN","KONTO","ORT")", "\"\",\"M\xfcller \x80\",\"4711\",\"K\xf6ln\""}},
    DvnCase{"Utf8", TargetCharset::Utf8, "/d/M\xc3\xbcller \xe2\x82\xac.lst.txt",
            {R"("Sel","DVN","KONTO","ORT")", "\"\",\"M\xc3\xbcller \xe2\x82\xac\",\"4711\",\"K\xc3\xb6ln\""}},
    DvnCase{"AsciiIsTheReportsCodePage", TargetCharset::Ascii, "/d/M\xc3\xbcller_lst.txt",
            {R"("Sel","DVN","KONTO","ORT")", "\"\",\"M\x81ller_lst\",\"4711\",\"K\x94ln\""}},
    DvnCase{"QuotesInTheNameAreDoubled", TargetCharset::Ansi, "/d/\"\xc3\x84\"_lst.txt",
            {R"("Sel","DVN","KONTO","ORT")", "\"\",\"\"\"\xc4\"\"_lst\",\"4711\",\"K\xf6ln\""}}),
    test::kBothFeeders), test::caseName<DvnCase>);

// A name the target's code has no character for, or that is no UTF-8, stops
// the job before a byte is written, saying so in German.
TEST(DvnNames, ANameTheTargetCannotHoldIsRefused)
{
    try {
        dvnOf("/d/\xd0\x9e\xd1\x82\xd1\x87\xd1\x91\xd1\x82.txt", TextCode::Ansi1252);
        FAIL() << "written";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Der Name „Отчёт“ der Ergebnisdatei hat ein Zeichen, das Codepage 1252 nicht kennt; jede Zeile "
                  "trägt ihn in Codepage 1252 in der Spalte DVN. Es wird nichts geschrieben und nichts geladen; bitte "
                  "eine Ergebnisdatei mit anderem Namen wählen (-o) oder UTF-8 als Zeichensatz (--charset UTF-8).");
    }
    EXPECT_THROW(dvnOf("/d/M\xfcller.txt", TextCode::Utf8), Error);
    EXPECT_EQ(dvnOf("/d/\xd0\x9e.txt", TextCode::Utf8), "\xd0\x9e");
}
