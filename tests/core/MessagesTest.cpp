/*
 * Checks the texts a user reads about names, report bytes and system errors. One table of cases
 * runs through a single call that decodes bytes from their code, escapes what cannot be shown and
 * cuts what is too long; the plain tests around it cover the default limit of 80 bytes, names with
 * control characters and errno texts. No state is shared, so the tests can run in any order.
 */
#include "core/Errors.h"
#include "core/Messages.h"

#include <gtest/gtest.h>
#include <cerrno>

using namespace rastolin;

TEST(Messages, LongNamesAreCutAfter80BytesWithoutSplittingACharacter)
{
    EXPECT_EQ(shortForMessage(std::string(80, 'a')), std::string(80, 'a'));
    EXPECT_EQ(shortForMessage(std::string(5'000'000, 'a')), std::string(80, 'a') + "…");
    // "ä" is two bytes, the second at byte 80: the cut goes before it.
    EXPECT_EQ(shortForMessage(std::string(79, 'a') + "äbc"), std::string(79, 'a') + "…");
    // Report bytes: code page 850 shown as UTF-8, cut by bytes of the report.
    EXPECT_EQ(reportTextForMessage("M\x81ller"), "Müller");
    // Byte 0x8E is Ä in code page 850: one byte in the report, two in UTF-8. The limit counts
    // report bytes, so 80 letters stay, 160 bytes of output before the ellipsis. A limit on the
    // output would leave 40.
    EXPECT_EQ(reportTextForMessage(std::string(100, '\x8e')), [] {
        std::string s;
        for (int i = 0; i < 80; ++i)
            s += "Ä";
        return s + "…";
    }());
}

struct ShownCase {
    const char* name;
    std::string bytes;
    TextCode code;
    // Counts bytes of the input, before decoding and escaping. A UTF-8 cut moves back to the start
    // of the character it would split: "a" and a four-byte character under a limit of 4 leave just
    // "a".
    std::size_t maxBytes;
    std::string shown;
};

class BytesForMessage : public testing::TestWithParam<ShownCase> {};

TEST_P(BytesForMessage, DecodesInItsCodeEscapesAndCuts)
{
    const ShownCase& c = GetParam();
    EXPECT_EQ(bytesForMessage(c.bytes, c.code, c.maxBytes), c.shown);
}

// 0x9B and 0xBD stand for other characters in code pages 437 and 850.
INSTANTIATE_TEST_SUITE_P(Codes, BytesForMessage,
    testing::Values(
        ShownCase{"Oem850ReadsItsOwnPage", "\x9b\xbd\x8e", TextCode::Oem850, 80, "ø¢Ä"},
        ShownCase{"Oem437ReadsItsOwnPage", "\x9b\xbd\x8e", TextCode::Oem437, 80, "¢╜Ä"},
        ShownCase{"Ansi1252ReadsItsOwnPage", "\x9b\xbd\xc4", TextCode::Ansi1252, 80, "›½Ä"},
        ShownCase{"Utf8KeepsValidCharacters", "\xc2\xa2\xe2\x95\x9c", TextCode::Utf8, 80, "¢╜"},
        ShownCase{"Oem850ControlByte", "a\tb\x1b", TextCode::Oem850, 80, "a\\x09b\\x1B"},
        ShownCase{"Oem437ControlByte", "\x9b\r\n", TextCode::Oem437, 80, "¢\\x0D\\x0A"},
        ShownCase{"Ansi1252ControlAndUndefinedByte", std::string("\0\x81\x9d", 3), TextCode::Ansi1252, 80,
                  "\\x00\\x81\\x9D"},
        ShownCase{"Utf8ControlDelAndStrayBytes", "a\x01\x7f\x9b\xc3(", TextCode::Utf8, 80,
                  "a\\x01\\x7F\\x9B\\xC3("},
        ShownCase{"DelStaysInTheCodePages", "a\x7f", TextCode::Oem437, 80, "a\x7f"},
        ShownCase{"Oem437CutByReportBytes", std::string(5, '\x9b'), TextCode::Oem437, 3, "¢¢¢…"},
        ShownCase{"NoCutAtTheLimit", std::string(3, '\xbd'), TextCode::Oem437, 3, "╜╜╜"},
        ShownCase{"Utf8CutBeforeASplitCharacter", "ab\xe2\x95\x9c", TextCode::Utf8, 3, "ab…"},
        ShownCase{"Utf8CutBeforeASplitFourByteCharacter", "a\xf0\x9f\x98\x80", TextCode::Utf8, 4, "a…"},
        ShownCase{"Utf8CharacterEndingAtTheCutStays", "a\xe2\x95\x9c" "b", TextCode::Utf8, 4, "a╜…"},
        ShownCase{"EscapedByteAfterTheCutIsGone", "abc\x01", TextCode::Ansi1252, 3, "abc…"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Messages, NameWithAControlCharacterIsRefusedAndShownEscaped)
{
    EXPECT_EQ(controlCharacterProblem("Ergebnis März.txt", "Der Name der Ergebnisdatei"), std::nullopt);
    for (const char* bad : {"a\nb.txt", "a\x1b[2Jb.txt", "a\x7f.txt", "\t"}) {
        const auto m = controlCharacterProblem(bad, "Der Name der Ergebnisdatei");
        ASSERT_TRUE(m) << bad;
        EXPECT_NE(m->find("Steuerzeichen"), std::string::npos) << *m;
        // The name may be shown in the message, but not its raw control bytes: an escape sequence
        // would act on the terminal it is printed to.
        EXPECT_EQ(m->find_first_of("\n\x1b\x7f\t"), std::string::npos) << *m;
    }
}

TEST(Messages, EveryErrnoAUserCanMeetHasAGermanText)
{
    // A text with "Systemfehler" in it counts as a failure here, so a code added to this list
    // needs its own text in describeErrno.
    for (const int err : {EFBIG, EDQUOT, EROFS, ENOSPC, EACCES, EPERM, ENAMETOOLONG, ELOOP, ENOENT, EISDIR, EIO,
                          EXDEV, EBUSY})
        EXPECT_EQ(describeErrno(err).find("Systemfehler"), std::string::npos) << err;
    EXPECT_EQ(describeErrno(EFBIG), "Datei zu groß");
}
