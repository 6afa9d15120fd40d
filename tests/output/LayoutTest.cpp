// Column tables: the names made for columns found from the gaps, a table read
// back from the form --schema writes, and a header held against a table.
#include "output/ColumnNames.h"
#include "output/LayoutFile.h"
#include "steps/Layout.h"

#include <gtest/gtest.h>

using namespace rastolin;

namespace {

struct NameCase {
    const char* name;
    std::vector<std::string> headerTexts, names;
};

class ColumnNaming : public testing::TestWithParam<NameCase> {};

TEST_P(ColumnNaming, NamesAScriptCarries)
{
    EXPECT_EQ(namesForColumns(GetParam().headerTexts), GetParam().names);
    // Each made name also goes through checkName, whose result is false when it has no objection,
    // so the two functions have to agree on what a usable name is.
    for (const auto& n : namesForColumns(GetParam().headerTexts))
        EXPECT_FALSE(checkName(n, SqlDialect::Default)) << n;
}

// A run of blanks becomes one underscore, while other signs are replaced one for one, so ELEV(M)
// gives ELEV_M_. A leading digit or a reserved word gets an underscore in front, and an empty text
// becomes Spalte with the column's number. A repeated name, compared without case, gets _2, _3 and
// so on, skipping what is taken: after A_2 and A, the second A becomes A_3. The limit of 100 bytes
// includes that suffix, so the second name of 120 X keeps 98 of them.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnNaming, testing::Values(
    NameCase{"PlainWords", {"KONTO", "Name", "ORT_2"}, {"KONTO", "Name", "ORT_2"}},
    NameCase{"BlanksBecomeOneUnderscore", {"Mounted on", "STATION   NAME", "A\tB"}, {"Mounted_on", "STATION_NAME", "A_B"}},
    NameCase{"SignsBecomeUnderscores", {"%CPU", "SIZE/OFF", "ELEV(M)", "TIME+", "Use%"},
             {"_CPU", "SIZE_OFF", "ELEV_M_", "TIME_", "Use_"}},
    NameCase{"LeadingDigit", {"1K-blocks", "2"}, {"_1K_blocks", "_2"}},
    NameCase{"ReservedWords", {"ORDER", "key", "Select"}, {"_ORDER", "_key", "_Select"}},
    NameCase{"NoHeaderText", {"", "A", ""}, {"Spalte1", "A", "Spalte3"}},
    NameCase{"EqualNamesIgnoringCase", {"NAME", "name", "Name"}, {"NAME", "name_2", "Name_3"}},
    NameCase{"TheProgramsOwnColumns", {"DVN", "sel"}, {"DVN_2", "sel_2"}},
    NameCase{"AMadeNameEqualToAHeaders", {"A_2", "A", "A"}, {"A_2", "A", "A_3"}},
    NameCase{"ReportBytesAboveAsciiStay", {"Gr\x94\xE1" "e", "\x8E" "nderung"}, {"Gr\x94\xE1" "e", "\x8E" "nderung"}},
    NameCase{"CutAfter100Bytes", {std::string(120, 'X'), std::string(120, 'X')},
             {std::string(100, 'X'), std::string(98, 'X') + "_2"}}),
    [](const auto& info) { return std::string(info.param.name); });

const LayoutReading kAnsi{};
const LayoutReading kUtf8{.target = TargetCharset::Utf8, .resultText = TextCode::Utf8};

// A table in the form --schema writes, as it reads back.
struct GoodTable {
    const char* name;
    std::string text;
    LayoutReading reading;
    // Header text, first place counted from 1, length, result name, and the line of the table the
    // column was read from.
    std::vector<LayoutColumn> columns;
    // True when the table has a result_name field; without one the result names in the columns
    // stay empty.
    bool names;
};

class GoodTables : public testing::TestWithParam<GoodTable> {};

TEST_P(GoodTables, ReadAsSchemaWroteThem)
{
    const GoodTable& c = GetParam();
    const ColumnLayout layout = parseLayout(c.text, "t.csv", c.reading);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.names, c.names);
    EXPECT_EQ(layout.path, "t.csv");
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodTables, testing::Values(
    GoodTable{"OlderThreeFields", "column,start,length\nKONTO,1,8\nNAME,9,12\n", kAnsi,
              {{"KONTO", 1, 8, "", 2}, {"NAME", 9, 12, "", 3}}, false},
    GoodTable{"WithType", "column,start,length,type\r\nKONTO,1,8,integer\r\nBETRAG,9,6,\"decimal(6,2)\"\r\n", kAnsi,
              {{"KONTO", 1, 8, "", 2}, {"BETRAG", 9, 6, "", 3}}, false},
    GoodTable{"WithResultNames", "column,start,length,result_name\n\"Mounted on\",1,8,Mounted_on\n%CPU,9,5,_CPU\n", kAnsi,
              {{"Mounted on", 1, 8, "Mounted_on", 2}, {"%CPU", 9, 5, "_CPU", 3}}, true},
    GoodTable{"AllFiveFieldsReordered", "result_name,type,length,start,column\nKTONR,text,8,1,KTO_NR\n", kAnsi,
              {{"KTO_NR", 1, 8, "KTONR", 2}}, true},
    // As a German spreadsheet saves it, with a byte order mark.
    GoodTable{"SemicolonsAndByteOrderMark", "\xEF\xBB\xBF" "column;start;length\r\nA;1;2\r\n\r\nB;3; 4 \r\n", kAnsi,
              {{"A", 1, 2, "", 2}, {"B", 3, 4, "", 4}}, false},
    GoodTable{"EmptyHeaderTextWithAName", "column,start,length,result_name\n,1,5,Spalte1\ntotal,6,7,total\n", kAnsi,
              {{"", 1, 5, "Spalte1", 2}, {"total", 6, 7, "total", 3}}, true},
    // Umlauts in UTF-8: the header's in code page 850, the result's in
    // code page 1252 or UTF-8, each a report byte the conversion turns into it.
    GoodTable{"UmlautsToAnsi", "column,start,length,result_name\nGröße,1,5,Größe\n", kAnsi,
              {{"Gr\x94\xE1" "e", 1, 5, "Gr\x94\xE1" "e", 2}}, true},
    GoodTable{"UmlautsToUtf8", "column,start,length,result_name\nÄnderung,1,5,Änderung\n", kUtf8,
              {{"\x8E" "nderung", 1, 5, "\x8E" "nderung", 2}}, true},
    GoodTable{"ControlBytesAsSchemaShowsThem", "column,start,length,result_name\nA\\x09B,1,5,AB\n", kAnsi,
              {{"A\tB", 1, 5, "AB", 2}}, true},
    GoodTable{"ColumnsWithRoomBetween", "column,start,length\nA,3,2\nB,10,1\n", kAnsi,
              {{"A", 3, 2, "", 2}, {"B", 10, 1, "", 3}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A table that is none: a usage error naming its line and what is wrong.
struct BadTable {
    const char* name;
    std::string text;
    // Begins with the line number and a colon, so the right complaint on the wrong line fails the
    // test.
    std::string message; // a part of it, after "Zeile "
};

class BadTables : public testing::TestWithParam<BadTable> {};

TEST_P(BadTables, RefusedNamingTheLine)
{
    const BadTable& c = GetParam();
    try {
        parseLayout(c.text, "t.csv", kAnsi);
        // Reached only when parseLayout accepts the table. An exception of another type is not
        // caught below and fails the test as well.
        FAIL() << "read";
    } catch (const LayoutFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Die Spaltentabelle „t.csv“, Zeile " + c.message), std::string::npos)
            << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadTables, testing::Values(
    BadTable{"Empty", "", "1: die erste Zeile muss die Felder nennen"},
    BadTable{"NoFieldNames", "KONTO,1,8\n", "1: das Feld „KONTO“ gibt es nicht"},
    BadTable{"LengthMissing", "column,start\nA,1\n", "1: es fehlt eines der Felder column, start und length"},
    BadTable{"FieldTwice", "column,start,length,start\n", "1: das Feld „start“ steht zweimal"},
    BadTable{"NoColumn", "column,start,length\n\n", "2: die Tabelle nennt keine Spalte"},
    BadTable{"FieldMissing", "column,start,length\nA,1,2\nB,3\n", "3: 2 Felder statt 3"},
    BadTable{"FieldTooMany", "column,start,length\nA,1,2,x\n", "2: 4 Felder statt 3"},
    BadTable{"NotANumber", "column,start,length\nA,1,2\nB,drei,2\n", "3: „drei“ (start) ist keine ganze Zahl ab 1"},
    BadTable{"NegativeLength", "column,start,length\nA,1,-2\n", "2: „-2“ (length) ist keine ganze Zahl ab 1"},
    BadTable{"ZeroStart", "column,start,length\nA,0,2\n", "2: „0“ (start) ist keine ganze Zahl ab 1"},
    BadTable{"Fraction", "column,start,length\nA,1,2.5\n", "2: „2.5“ (length) ist keine ganze Zahl ab 1"},
    BadTable{"Overlapping", "column,start,length\nA,1,5\nB,4,2\n", "3: die Spalte beginnt bei 4, bevor die Spalte darüber endet"},
    BadTable{"Unordered", "column,start,length\nA,10,5\nB,1,2\n", "3: die Spalte beginnt bei 1"},
    BadTable{"UnsafeResultName", "column,start,length,result_name\n%CPU,1,5,%CPU\n", "2: Der Spaltenname „%CPU“"},
    BadTable{"UnsafeHeaderNameWithoutResultNames", "column,start,length\nA(x),1,5\n", "2: Der Spaltenname „A(x)“"},
    BadTable{"ReservedResultName", "column,start,length,result_name\nA,1,5,ORDER\n", "2: Der Spaltenname „ORDER“"},
    BadTable{"EmptyName", "column,start,length\n,1,5\n", "2: Der 3. Spaltenname der Ergebnisdatei ist leer"},
    BadTable{"DuplicateNames", "column,start,length,result_name\nA,1,5,X\nB,6,5,x\n", "3: Der Spaltenname „x“"},
    BadTable{"NameOfTheProgram", "column,start,length\nDVN,1,5\n", "2: Der Spaltenname „DVN“"},
    BadTable{"NameTooLong", "column,start,length\n" + std::string(101, 'N') + ",1,5\n", "2: der Name „NNN"},
    BadTable{"UnclosedQuote", "column,start,length\n\"A,1,5\n", "2: ein Anführungszeichen ist nicht geschlossen"},
    BadTable{"CharacterNotInTheReportsCodePage", "column,start,length\n€,1,5\n",
             "2: das Zeichen „€“ gibt es in der Codepage des Berichts nicht"},
    BadTable{"SavedInCodePage1252", "column,start,length\nGr\xF6\xDF" "e,1,5\n", "2: „Gr\\xF6\\xDFe“ ist kein Text in UTF-8"},
    BadTable{"MoreThan50Columns",
             [] {
                 std::string t = "column,start,length\n";
                 for (int i = 0; i < 51; ++i)
                     t.append("C").append(std::to_string(i)).append(",").append(std::to_string(i * 2 + 1)).append(",2\n");
                 return t;
             }(),
             "52: mehr als 50 Spalten"}),
    [](const auto& info) { return std::string(info.param.name); });

// A header held against a table: where each name is, and which words are new.
struct HeaderCase {
    const char* name;
    std::vector<LayoutColumn> columns;
    std::string header;
    std::vector<LayoutDifference> differences;
};

class HeaderAgainstTable : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderAgainstTable, TellsEachDifference)
{
    ColumnLayout layout;
    layout.columns = GetParam().columns;
    EXPECT_EQ(compareHeader(layout, GetParam().header), GetParam().differences);
}

using Kind = LayoutDifference::Kind;
// The columns cover places 1 to 8, 9 to 20 and from 21 on. The length of the last one does not
// bound its name: BETRAG may stand beyond place 28 without a difference.
const std::vector<LayoutColumn> kMonth{{"KONTO", 1, 8}, {"NAME", 9, 12}, {"BETRAG", 21, 8}};
// As the gaps found them: a name right of its column's start, one of two
// words, one column without header text.
const std::vector<LayoutColumn> kGaps{{"", 1, 5}, {"VSZ", 6, 7}, {"Mounted on", 13, 12}};

// A moved name carries its column's first and last place and the place where it was found: NAME
// gives 9, 20 and 21. The last column has 0 as its end, because it is open. A shift inside the
// column is no difference. A new word has only its place, such as ORT at 15. Mounted on must keep
// its single blank; with a wider gap it is missing, and its two halves are not reported as new.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderAgainstTable, testing::Values(
    HeaderCase{"SameHeader", kMonth, "KONTO   NAME        BETRAG", {}},
    HeaderCase{"LastColumnReachesToTheEnd", kMonth, "KONTO   NAME                          BETRAG", {}},
    HeaderCase{"NameMovedWithinItsColumn", kMonth, "KONTO     NAME      BETRAG", {}},
    HeaderCase{"Moved", kMonth, "KONTO   BETRAG      NAME",
               {{Kind::Moved, "NAME", 9, 20, 21}, {Kind::Moved, "BETRAG", 21, 0, 9}}},
    HeaderCase{"MissingAndNew", kMonth, "KONTO   NAME        SUMME",
               {{Kind::Missing, "BETRAG"}, {Kind::New, "SUMME", 0, 0, 21}}},
    HeaderCase{"NewWordBetweenNames", kMonth, "KONTO   NAME  ORT   BETRAG", {{Kind::New, "ORT", 0, 0, 15}}},
    HeaderCase{"NameInsideAnEarlierOneAsTheHeaderNamesRulePlacesIt", {{"KTONR", 1, 3}, {"NR", 4, 5}}, "KTONR NR", {}},
    HeaderCase{"GapsTableFits", kGaps, "       VSZ  Mounted on", {}},
    HeaderCase{"GapsNamesMovedOutOfTheirColumns", kGaps, "            VSZ  Mounted on",
               {{Kind::Moved, "VSZ", 6, 12, 13}, {Kind::Moved, "Mounted on", 13, 0, 18}}},
    HeaderCase{"WordOverAColumnWithoutHeaderText", kGaps, " Mem   VSZ  Mounted on", {{Kind::New, "Mem", 0, 0, 2}}},
    HeaderCase{"NameOfTwoWordsSplit", kGaps, "       VSZ  Mounted    on",
               {{Kind::Missing, "Mounted on"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the table holds kColTableSize columns, further words such as N50 and N51 count as text of
// the last column and are not reported.
TEST(HeaderAgainstTable, AFullTableTakesTheWordsAfterItsLastNameIntoItsLastColumn)
{
    ColumnLayout layout;
    std::string header;
    for (int i = 0; i < kColTableSize; ++i) {
        std::string name(1, 'N');
        name.append(std::to_string(i));
        // The start is the header's length so far plus one, since places count from 1.
        layout.columns.push_back({name, static_cast<std::int32_t>(header.size() + 1), 4});
        // Fills each name to four characters, the length given to its column: N0 gets two blanks,
        // N10 one.
        header.append(name).append(i < 10 ? "  " : " ");
    }
    EXPECT_EQ(compareHeader(layout, header + "N50 N51"), std::vector<LayoutDifference>{});
    // With one column less the table is no longer full, so the header's last word, now without a
    // column, is the one difference.
    layout.columns.pop_back();
    EXPECT_EQ(compareHeader(layout, header).size(), 1u);
}

// A last place of 0 leaves out the bis part, as for COMMAND. Names are converted from the report's
// code page, so the byte \x8E before RA appears as Ä.
TEST(HeaderAgainstTable, MessageListsEveryDifference)
{
    const std::string m = layoutMismatchMessage(
        {{Kind::Moved, "VSZ", 26, 32, 29}, {Kind::Moved, "COMMAND", 66, 0, 70}, {Kind::New, "\x8E" "RA", 0, 0, 80},
         {Kind::Missing, "RSS"}},
        "ps.csv", TextCode::Oem850);
    EXPECT_EQ(m, "Die Kopfzeile des Berichts passt nicht mehr zur Spaltentabelle „ps.csv“:\n"
                 "  „VSZ“ verschoben von Stelle 26 bis 32 nach Stelle 29\n"
                 "  „COMMAND“ verschoben von Stelle 66 nach Stelle 70\n"
                 "  „ÄRA“ neu, ab Stelle 80\n"
                 "  „RSS“ fehlt\n"
                 "Es wurde nichts geschrieben. Bitte die Spaltentabelle berichtigen oder mit --schema neu schreiben "
                 "lassen.");
}

} // namespace
