/*
 * Follows a report from its bytes to a list of lines and through the changes made to that list.
 * Splitting and loading are checked against fixed cases and against a slow reading of the same
 * rule on random text, with blocks small enough to cut lines and breaks anywhere. The storage
 * tests then edit, rewrite, rebuild and join lists, and compare the result with ordinary vectors
 * of strings. Snapshots must keep their old text meanwhile. The block size is set for the whole
 * process, so tests that change it set it back to 0.
 */
#include "core/Errors.h"
#include "core/ReportFile.h"
#include "core/WorkList.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <functional>

using namespace rastolin;
using Lines = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string text;
    Lines lines;
};

class TextForm : public testing::TestWithParam<SplitCase> {};

TEST_P(TextForm, SetTextSplitsAtEveryKindOfBreak)
{
    // Breaks end a line rather than separate two: "\r\n" alone is one empty line, while an empty
    // text has none.
    WorkList w;
    w.setText(GetParam().text);
    EXPECT_EQ(w.lines(), GetParam().lines);
}

// Only CR followed by LF is a single break. In "a\n\rb" the order is reversed, so two breaks
// enclose an empty line. The text with a NUL is given its length, since the literal would
// otherwise stop there.
INSTANTIATE_TEST_SUITE_P(Breaks, TextForm,
    testing::Values(SplitCase{"Empty", "", {}},
                    SplitCase{"NoFinalBreak", "a\r\nb", {"a", "b"}},
                    SplitCase{"FinalBreakAddsNoLine", "a\r\nb\r\n", {"a", "b"}},
                    SplitCase{"OnlyABreak", "\r\n", {""}},
                    SplitCase{"LoneCrAndLoneLf", "a\rb\nc", {"a", "b", "c"}},
                    SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                    SplitCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                    SplitCase{"EmptyLinesInside", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
                    SplitCase{"NulEndsTheText", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextForm, TextPutsCrLfAfterEveryLine)
{
    // The last line gets its break too, so splitting this text again gives the same three lines
    // and no fourth.
    EXPECT_EQ(WorkList(Lines{"a", "", "b"}).text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(WorkList().text(), "");
}

// The splitter against the plain byte-by-byte reading of the rule.
TEST(TextForm, SplitterAgreesWithByteLoopOnRandomText)
{
    // The fixed seed gives the same 2000 texts on each run, with lengths from 0 to 19.
    std::mt19937 rng(7);
    const char alphabet[] = {'a', 'b', '\r', '\n', ' '};
    for (int round = 0; round < 2000; ++round) {
        std::string t;
        const int n = static_cast<int>(rng() % 20);
        for (int i = 0; i < n; ++i)
            t += alphabet[rng() % 5];
        Lines expected;
        std::size_t start = 0, i = 0;
        while (i < t.size()) {
            if (t[i] == '\r' || t[i] == '\n') {
                expected.push_back(t.substr(start, i - start));
                // Steps over the LF of a CR LF, so that the pair counts once. The line was stored
                // before this, so the step does not lengthen it.
                if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                    ++i;
                start = ++i;
            } else {
                ++i;
            }
        }
        // Text after the last break is a line of its own; a break at the very end leaves nothing
        // here and adds no line.
        if (start < t.size())
            expected.push_back(t.substr(start));
        Lines got;
        appendSplitLines(got, t);
        ASSERT_EQ(got, expected) << "text: " << testing::PrintToString(t);
    }
}

struct LoadCase {
    const char* name;
    std::string bytes;
    Lines lines;      // when it loads
    bool fails;
};

class LoadReport : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadReport, NulPaddingIsDroppedButTextAfterANulIsAnError)
{
    test::TempDir dir;
    const auto path = dir.file("r.lst");
    test::writeFile(path, GetParam().bytes);
    if (GetParam().fails) {
        try {
            loadReport(path);
            FAIL() << "loaded";
        } catch (const TextAfterNulError& e) {
            // The position counts from 0: "ab", CR, LF and "c" fill bytes 0 to 4 in both failing
            // cases, so the first NUL is byte 5. Other types of exception are not caught and fail
            // the test as well.
            EXPECT_NE(std::string(e.what()).find("Byte-Position 5"), std::string::npos) << e.what();
        }
    } else {
        EXPECT_EQ(loadReport(path).lines(), GetParam().lines);
    }
}

// After a NUL only further NULs and Ctrl-Z pass as padding, and even a line break counts as text.
// Ctrl-Z without a NUL before it stays in the line.
INSTANTIATE_TEST_SUITE_P(Nul, LoadReport,
    testing::Values(LoadCase{"Plain", "ab\r\ncd\r\n", {"ab", "cd"}, false},
                    LoadCase{"NulPadding", std::string("ab\r\ncd\0\0\0", 9), {"ab", "cd"}, false},
                    LoadCase{"NulAndCtrlZPadding", std::string("ab\r\ncd\0\x1a\0\x1a", 10), {"ab", "cd"}, false},
                    LoadCase{"CtrlZWithoutNulIsText", "ab\x1a", {"ab\x1a"}, false},
                    LoadCase{"TextAfterNul", std::string("ab\r\nc\0\0more\r\n", 14), {}, true},
                    LoadCase{"BreakAfterNul", std::string("ab\r\nc\0\r\n", 8), {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadReportFailures, MissingFileAndFolderAreLoadErrors)
{
    test::TempDir dir;
    EXPECT_THROW(loadReport(dir.file("missing.lst")), LoadError);
    // A folder can be opened for reading on Linux and fails only at the read, yet must end in the
    // same type of error as a missing file.
    EXPECT_THROW(loadReport(dir.path().string()), LoadError);
}

// Lines cut by the end of a block, a CR LF split across two reads, a NUL in a
// later block: the loader must read what the plain rule says.
TEST(LoadReportBlocks, SmallBlocksGiveTheSameLinesAsTheWholeText)
{
    test::TempDir dir;
    const auto path = dir.file("r.lst");
    std::mt19937 rng(5);
    // CR and LF stand in twice, so four of seven characters are breaks and CR LF pairs are
    // frequent.
    const char alphabet[] = {'a', 'b', '\r', '\n', ' ', '\r', '\n'};
    // Blocks of 1 part each CR LF between two reads; 64 holds the longest text here in one.
    for (const std::size_t block : {1, 2, 3, 5, 8, 64}) {
        faults::setMaxBlockSize(block);
        for (int round = 0; round < 300; ++round) {
            std::string t;
            const int n = static_cast<int>(rng() % 40);
            for (int i = 0; i < n; ++i)
                t += alphabet[rng() % 7];
            // About every fourth text gets one to three NULs, half of those with a Ctrl-Z behind
            // them.
            if (rng() % 4 == 0)
                t += std::string(rng() % 3 + 1, '\0') + (rng() % 2 ? std::string("\x1a") : std::string());
            test::writeFile(path, t);
            Lines expected;
            // Without a NUL, find gives npos and substr takes the whole text.
            appendSplitLines(expected, std::string_view(t).substr(0, t.find('\0')));
            ASSERT_EQ(loadReport(path).lines(), expected) << block << " " << testing::PrintToString(t);
        }
        // The NUL is byte 7 and the f byte 8. Blocks of 8 put them in different reads, blocks of
        // 64 in the same one, and the error must come either way.
        test::writeFile(path, std::string("abc\r\nde\0f", 10));
        EXPECT_THROW(loadReport(path), TextAfterNulError) << block;
    }
    faults::setMaxBlockSize(0);
}

TEST(WorkListStorage, RewriteAllKeepsEveryLineAndAbsorbMovesLines)
{
    faults::setMaxBlockSize(16);
    test::TempDir dir;
    test::writeFile(dir.file("a"), "eins\r\nzwei\r\ndrei\r\nvier\r\nfuenf\r\nsechs\r\n");
    WorkList w = loadReport(dir.file("a"));
    faults::setMaxBlockSize(0);
    w.dropFront(1, 1);
    w.truncate(2, 2);
    w.rewriteAll([&](std::size_t i, std::string_view l, std::string& row) {
        row = std::to_string(i) + ":" + std::string(l);
        if (i == 4)
            row += std::string(2 << 20, '!'); // long enough to be taken over whole
    });
    EXPECT_EQ(w.lines(), (Lines{"0:eins", "1:wei", "2:dr", "3:vier", "4:fuenf" + std::string(2 << 20, '!'), "5:sechs"}));
    WorkList other(Lines{"x", ""});
    w.absorb(std::move(other));
    // Six lines of its own and two taken over, which follow at index 6 and 7.
    EXPECT_EQ(w.count(), 8u);
    EXPECT_EQ(w.get(6), "x");
    EXPECT_TRUE(other.empty());
}

// The memo shows a snapshot while the next step changes the list: no change,
// in place or by rebuilding, may reach the bytes a snapshot sees. Several
// megabytes, so that the list's large blocks are emptied and filled again.
TEST(WorkListStorage, SnapshotsKeepTheirTextThroughEveryChange)
{
    Lines in;
    // A line averages about 110 bytes, so 60000 of them come to some 6.6 million.
    for (int i = 0; i < 60000; ++i)
        in.push_back("Zeile " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 200), 'a'));
    WorkList w(in);
    // Each snapshot is kept beside a copy of the lines made at the same moment, which later
    // changes to the list cannot reach.
    std::vector<std::pair<WorkList::Snapshot, Lines>> shown;
    auto show = [&] { shown.emplace_back(w.snapshot(), w.lines()); };
    auto unchanged = [&](const char* after) {
        for (const auto& [snap, copy] : shown) {
            ASSERT_EQ(snap.count(), copy.size()) << after;
            for (std::size_t i = 0; i < copy.size(); ++i)
                ASSERT_EQ(snap.get(i), copy[i]) << after << ", line " << i;
        }
    };
    auto upper = [](std::size_t, std::string_view l, std::string& row) {
        row = l;
        // Flips the case of an ASCII letter: Z is 0x5A, z is 0x7A. A second pass restores the
        // line, so the number of rewrites decides which case a snapshot shows.
        row[0] = static_cast<char>(row[0] ^ 0x20);
    };

    show();
    w.mutableData(3)[0] = 'X';
    EXPECT_EQ(w.get(3), "Xeile 3aaa");
    unchanged("an edit in place");
    w.rewriteAll(upper);
    show();
    w.rewriteAll(upper); // empties blocks that a snapshot holds, and fills those it does not
    w.rewriteAll(upper);
    unchanged("rewrites");
    show();
    {
        WorkList::Rebuilder r(w);
        // Keeps the even lines, 30000 of them, and "neu" then makes 30001. Reading a line is
        // reported before it is added, so its own place may already be written to.
        for (std::size_t i = 0; i < w.count(); i += 2) {
            r.readUpTo(i + 1);
            r.add(w.get(i));
        }
        r.add("neu");
        r.commit();
    }
    w.unshare();
    // Overwrites all bytes of the list, so a byte still shared with a snapshot would show up as #.
    for (std::size_t i = 0; i < w.count(); ++i)
        std::fill_n(w.mutableData(i), w.get(i).size(), '#');
    unchanged("a rebuild and edits in place after unsharing");
    WorkList part(Lines{"teil"}); // as the open dialog shows each file, then joins it
    shown.emplace_back(part.snapshot(), part.lines());
    w.absorb(std::move(part));
    // The taken-over line was on show before the join, and that snapshot must go on reading
    // "teil".
    w.mutableData(w.count() - 1)[0] = 'T';
    EXPECT_EQ(w.get(w.count() - 1), "Teil");
    unchanged("an edit of a line taken over from a list on show");
    EXPECT_EQ(w.get(1), std::string(w.get(1).size(), '#'));
    // Three rewrites came before this snapshot, so the Z of "Zeile 1a" is small in it.
    EXPECT_EQ(shown[2].first.get(1), "zeile 1a");
}

// The new order is written over the lines already read, until it overtakes
// the reading; each case reads line i, then hands on what it makes of it.
TEST(WorkListStorage, RebuildWritesOverReadLinesUntilItOvertakes)
{
    using Make = std::function<void(std::size_t, std::string_view, Lines&)>;
    const struct {
        const char* name;
        Make make;
    } cases[] = {
        {"cut", [](std::size_t, std::string_view l, Lines& out) { out.emplace_back(l.substr(1)); }},
        {"drop", [](std::size_t i, std::string_view l, Lines& out) { if (i % 3) out.emplace_back(l); }},
        {"twice", [](std::size_t i, std::string_view l, Lines& out) {
             out.emplace_back(l);
             if (i == 40)
                 out.emplace_back(l);
         }},
        {"new", [](std::size_t i, std::string_view l, Lines& out) { out.push_back(i % 2 ? std::string(l) : "n" + std::to_string(i)); }},
    };
    for (const auto& c : cases) {
        Lines in;
        for (int i = 0; i < 100; ++i)
            in.push_back(std::string("z").append(std::to_string(i)));
        WorkList w(in);
        Lines expected;
        WorkList::Rebuilder r(w);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // The same rule runs twice: here on the untouched input for the expected lines, below
            // on the line as the list holds it at that moment, when earlier output may have been
            // written over its neighbours.
            c.make(i, in[i], expected);
            // Taken before the line is reported as read; the view must stay good until its last
            // add.
            const std::string_view line = w.get(i);
            r.readUpTo(i + 1);
            Lines made;
            c.make(i, line, made);
            for (const auto& m : made) {
                // Text that occurs in the line is handed on as a view into the list's own storage,
                // so source and target can overlap: "z12" cut to "12" starts at offset 1 of the
                // line. Other text, such as "n12", comes from the copy in made.
                const auto at = line.find(m);
                r.add(at == std::string_view::npos ? std::string_view(m) : line.substr(at, m.size()));
            }
        }
        r.commit();
        EXPECT_EQ(w.lines(), expected) << c.name;
    }
}
