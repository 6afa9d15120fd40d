/*
 * Checks that saving tidies a list of quoted rows, writes it as a text file and turns its rows
 * into insert statements in a script beside it. A slow model of the tidying serves as the
 * reference for random input, while fixed cases compare the exact bytes of both files. Input
 * reaches the code either as a job's list through the save step or in pieces through a SaveStage,
 * which puts its files in place on commit. Further tests pin down what stays on disk when a save
 * is refused or fails.
 */
#include "core/AtomicWrite.h"
#include "core/Errors.h"
#include "output/Save.h"
#include "TestUtil.h"
#include "feed/Feeders.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Lines = std::vector<std::string>;
using test::readFile;

namespace {

// The tidying read literally: repeated delete-the-first-match over the text.
Lines literalTidy(Lines lines)
{
    // The first line is the header and loses all its quotes, so its names come out bare; quotes in
    // later lines stay.
    if (!lines.empty()) {
        for (auto p = lines[0].find('"'); p != std::string::npos; p = lines[0].find('"'))
            lines[0].erase(p, 1);
    }
    std::string text = WorkList(lines).text();
    // The length 33 has to be given because the set starts with a zero byte: without it the string
    // would end there and be empty. It covers the bytes 0 to 31 and the blank.
    const auto b = text.find_first_not_of(std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f"
                                                      "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f ",
                                                      33));
    if (b == std::string::npos)
        return {};
    std::size_t e = text.size();
    // The cast keeps bytes from 0x80 up from counting as negative, and so as blanks, where char is
    // signed. The loop needs no lower bound because the search above found a byte that stops it.
    while (static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    text = text.substr(b, e - b);
    // Searching again from the start eats a whole run: in a, two blanks, quote, the second blank
    // goes first, and then the first one touches the quote. Tabs stay, as the pattern holds a
    // blank.
    for (auto p = text.find(" \""); p != std::string::npos; p = text.find(" \""))
        text.erase(p, 1);
    for (auto p = text.find("\" "); p != std::string::npos; p = text.find("\" "))
        text.erase(p + 1, 1);
    Lines out;
    appendSplitLines(out, text);
    return out;
}

// What one save left behind. An empty sql can mean an empty script or none, so sqlWritten tells
// the two apart; after is also empty when the job has no list.
struct Saved {
    std::string txt, sql;
    bool sqlWritten;
    Lines after;
};

class SaveStep : public testing::Test {
protected:
    // Runs the save step on the caller's job and reads the results back from disk. The job keeps
    // its list and step state, so a test can save it again; an exception from the step passes
    // through to the test.
    Saved save(Job& s)
    {
        s.files = JobFiles::of({}, dir.file("x.txt"));
        test::RecordingHost h;
        test::tickStep(s, h, Step::Save);
        const bool sql = std::filesystem::exists(dir.file("x.sql"));
        return {readFile(dir.file("x.txt")), sql ? readFile(dir.file("x.sql")) : "", sql,
                s.work.workList ? s.work.workList->lines() : Lines{}};
    }
    Saved save(Lines lines)
    {
        auto s = test::jobWith(std::move(lines));
        return save(s);
    }
    test::TempDir dir;
};

} // namespace

TEST(SaveTidy, OnePassMatchesRepeatedDeleteFirstMatch)
{
    // The fixed seed gives the same lists on each run, so a failing round can be repeated.
    std::mt19937 rng(3);
    // Blank and quote stand twice, giving each two chances in seven, so that runs of blanks beside
    // quotes come up often.
    const char alphabet[] = {' ', ' ', '"', '"', 'a', '\t', ','};
    for (int round = 0; round < 5000; ++round) {
        Lines lines;
        const int n = static_cast<int>(rng() % 5);
        for (int i = 0; i < n; ++i) {
            std::string l;
            // Past the sixteen-byte blocks the search for a blank at a quote looks at.
            const int len = static_cast<int>(rng() % 41);
            for (int j = 0; j < len; ++j)
                l += alphabet[rng() % 7];
            lines.push_back(l);
        }
        WorkList got(lines);
        tidyForSave(got);
        ASSERT_EQ(got.lines(), literalTidy(lines)) << testing::PrintToString(lines);
        // There is no commit here: the comparison is with the lines that come out of the stage,
        // not with files.
        SaveStage st({}, {});
        ASSERT_EQ(test::runThrough(st, lines, test::Feeder::Stream), literalTidy(lines))
            << testing::PrintToString(lines);
    }
}

// One input with the exact bytes expected in both files. Leaving after unset skips that check, and
// the check applies to the job's list alone, since the stage has none to look at afterwards.
struct SaveCase {
    const char* name;
    Lines in;
    std::string txt;
    std::optional<std::string> sql; // none: no script written
    std::optional<Lines> after;     // the list after the save
};
class SaveCases : public testing::TestWithParam<std::tuple<SaveCase, test::Feeder>> {};

TEST_P(SaveCases, WritesTheTidiedTextAndOneStatementPerRow)
{
    const auto& [c, feeder] = GetParam();
    test::TempDir dir;
    if (feeder == test::Feeder::List) {
        auto s = test::jobWith(c.in);
        s.files = JobFiles::of({}, dir.file("x.txt"));
        test::RecordingHost h;
        test::tickStep(s, h, Step::Save);
        if (c.after) {
            EXPECT_EQ(s.work.workList->lines(), *c.after);
        }
    } else {
        SaveStage st(dir.file("x.txt"), dir.file("x.sql"));
        test::runThrough(st, c.in, feeder);
        // The files are read after this call, which ends the save; in the branch above the step
        // does the whole save itself.
        st.commit();
    }
    EXPECT_EQ(readFile(dir.file("x.txt")), c.txt);
    const bool sql = std::filesystem::exists(dir.file("x.sql"));
    // Comparing optionals keeps a missing script apart from an empty one: a blank list must give
    // the first, a header alone the second.
    EXPECT_EQ(sql ? std::optional(readFile(dir.file("x.sql"))) : std::nullopt, c.sql);
}

// Each case runs with both feeders. In the last one, "1" followed by blank and tab keeps its tab,
// since just the blank touches the quote, while "2" loses both because it ends the text once the
// blank line after it is trimmed.
INSTANTIATE_TEST_SUITE_P(Cases, SaveCases, testing::Combine(testing::Values(
    SaveCase{"WorkedExample", {R"("Sel","DVN","A","B")", R"("","x","1","2")"},
             "Sel,DVN,A,B\r\n\"\",\"x\",\"1\",\"2\"\r\n",
             "Insert into ABR33a (Sel,DVN,A,B) values (\"\",\"x\",\"1\",\"2\");\r\n",
             Lines{R"(Insert into ABR33a (Sel,DVN,A,B) values ("","x","1","2");)"}},
    // The empty line in the middle becomes a statement with nothing between its parentheses.
    SaveCase{"BlanksTouchingQuotesGoOthersStay", {"\"Sel\"", "\"  1  \" , \"   \",\"1 2\",\"a \"\"b\"\" c\"", "", "\"q\""},
             "Sel\r\n\"1\",\"\",\"1 2\",\"a\"\"b\"\"c\"\r\n\r\n\"q\"\r\n",
             "Insert into ABR33a (Sel) values (\"1\",\"\",\"1 2\",\"a\"\"b\"\"c\");\r\n"
             "Insert into ABR33a (Sel) values ();\r\nInsert into ABR33a (Sel) values (\"q\");\r\n",
             std::nullopt},
    SaveCase{"EmptyOrBlankListWritesAnEmptyResultAndNoScript", {"", "  \t", ""}, "", std::nullopt, Lines{}},
    SaveCase{"HeaderAloneGivesAnEmptyScript", {R"("Sel","DVN")"}, "Sel,DVN\r\n", "", std::nullopt},
    SaveCase{"TrailingBlanksOfTheLastLineOnlyGo", {" \"A\"", "\"1\" \t", "", "\"2\" \t", " "},
             "A\r\n\"1\"\t\r\n\r\n\"2\"\r\n",
             "Insert into ABR33a (A) values (\"1\"\t);\r\nInsert into ABR33a (A) values ();\r\n"
             "Insert into ABR33a (A) values (\"2\");\r\n",
             std::nullopt}),
    test::kBothFeeders), test::caseName<SaveCase>);

// The result file is written before the names are judged, so it survives the refusal. An earlier
// script must go, or it would lie beside a result it does not belong to. "sel" is refused because
// it equals "Sel" when case is ignored.
TEST_F(SaveStep, RefusedColumnNameWritesResultRemovesTheEarlierScript)
{
    // Names no database reads bare, or that would lose a value to another.
    for (const std::string bad : {"A);DROP", "A B", "A'", "A--", "A;", "A(", "", "2017", "ALTER", "ORDER", "sel"}) {
        test::writeFile(dir.file("x.sql"), "earlier script");
        auto s = test::jobWith({"\"Sel\",\"" + bad + "\"", "\"\",\"1\""});
        try {
            save(s);
            FAIL() << bad;
        } catch (const UnsafeColumnError& e) {
            // An empty name leaves nothing to look for between the quotation marks.
            if (!bad.empty()) {
                EXPECT_NE(std::string(e.what()).find("„" + bad + "“"), std::string::npos) << e.what();
            }
            EXPECT_NE(std::string(e.what()).find("älteres SQL-Skript"), std::string::npos) << e.what();
        }
        EXPECT_EQ(readFile(dir.file("x.txt")).substr(0, 4), "Sel,") << bad;
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.sql"))) << bad;
        // The step counts as dealt with even though it threw.
        EXPECT_FALSE(s.step(Step::Save).open());
    }
}

// After a save the list holds the insert statements, yet saving it again unchanged must write the
// tidied rows and not those statements.
TEST_F(SaveStep, RepeatedSaveWritesTheSameTwoFiles)
{
    auto s = test::jobWith({R"("Sel","DVN","A")", R"("","x","1")", R"("","x","2")"});
    const auto first = save(s);
    // With both files gone, the comparison below can hold only if the second save writes them
    // again.
    std::filesystem::remove(dir.file("x.txt"));
    std::filesystem::remove(dir.file("x.sql"));
    s.step(Step::Save) = {};
    const auto second = save(s);
    EXPECT_EQ(second.txt, first.txt);
    EXPECT_EQ(second.sql, first.sql);
    EXPECT_EQ(second.after, first.after);

    // Changed after the save, the list is saved as it now stands.
    s.work.workList->put(0, "Neu");
    s.step(Step::Save) = {};
    EXPECT_EQ(save(s).txt.substr(0, 5), "Neu\r\n");
}

TEST_F(SaveStep, NoCurrentListWritesNothing)
{
    test::writeFile(dir.file("x.txt"), "earlier result");
    Job s;
    const auto r = save(s);
    EXPECT_EQ(r.txt, "earlier result");
    EXPECT_FALSE(r.sqlWritten);
}

TEST_F(SaveStep, WriteFailureIsAnErrorAndLeavesThePair)
{
    test::writeFile(dir.file("x.txt"), "old txt");
    test::writeFile(dir.file("x.sql"), "old sql");
    auto s = test::jobWith({R"("Sel","A")", R"("","1")"});
    // The fault is set after the old files are written and lifted before they are read.
    // EXPECT_THROW does not leave the test when it fails, so the lifting is reached in any case.
    faults::failWritesAfter(5);
    EXPECT_THROW(save(s), WriteError);
    faults::failWritesAfter(std::nullopt);
    EXPECT_EQ(readFile(dir.file("x.txt")), "old txt");
    EXPECT_EQ(readFile(dir.file("x.sql")), "old sql");
    // The exact listing also shows that no temporary file stays behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"x.sql", "x.txt"}));
}

class SaveTyped : public testing::TestWithParam<test::Feeder> {};

// A value that is not of its column's type stops the save before either file
// is replaced, and the message names the row counted over the whole text,
// also when the row came in a piece of its own.
TEST_P(SaveTyped, ValueNotOfItsTypeStopsTheSaveAndNamesTheRow)
{
    test::TempDir dir;
    test::writeFile(dir.file("x.txt"), "old txt");
    test::writeFile(dir.file("x.sql"), "old sql");
    ScriptForm form;
    // Types go by column position: the first two are left open, and the third, N, must hold
    // integers.
    form.types = TableTypes{DecimalMark::Comma, {{}, {}, {ColumnType::Integer}}};
    SaveStage st(dir.file("x.txt"), dir.file("x.sql"), form);
    st.stopAtFirstWriteError();
    // The bad value is in the fourth line but in data row 3, because the header is not counted.
    const Lines in{"Sel,DVN,N", R"("","R_lst","1")", R"("","R_lst","2")", R"("","R_lst","3);DROP TABLE canary;--")",
                   R"("","R_lst","4")"};
    // Both calls stand inside the try, so the test accepts the error from either of them.
    try {
        test::runThrough(st, in, GetParam());
        st.commit();
        FAIL() << "saved";
    } catch (const Error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("„N“ (Spalte 3 der Ergebnisdatei) ist vom Typ integer, doch in Datenzeile 3"),
                  std::string::npos)
            << m;
    }
    EXPECT_EQ(readFile(dir.file("x.txt")), "old txt");
    EXPECT_EQ(readFile(dir.file("x.sql")), "old sql");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"x.sql", "x.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Feeders, SaveTyped, test::kBothFeeders,
                         [](const auto& info) { return std::string(test::nameOf(info.param)); });
