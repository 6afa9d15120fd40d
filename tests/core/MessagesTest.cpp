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
    EXPECT_EQ(reportTextForMessage(std::string(100, '\x8e')), [] {
        std::string s;
        for (int i = 0; i < 80; ++i)
            s += "Ä";
        return s + "…";
    }());
}

TEST(Messages, NameWithAControlCharacterIsRefusedAndShownEscaped)
{
    EXPECT_NO_THROW(checkNoControlCharacters("Ergebnis März.txt", "Der Name der Ergebnisdatei"));
    for (const char* bad : {"a\nb.txt", "a\x1b[2Jb.txt", "a\x7f.txt", "\t"}) {
        try {
            checkNoControlCharacters(bad, "Der Name der Ergebnisdatei");
            FAIL() << bad;
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("Steuerzeichen"), std::string::npos) << m;
            EXPECT_EQ(m.find_first_of("\n\x1b\x7f\t"), std::string::npos) << m;
        }
    }
}

TEST(Messages, EveryErrnoAUserCanMeetHasAGermanText)
{
    for (const int err : {EFBIG, EDQUOT, EROFS, ENOSPC, EACCES, EPERM, ENAMETOOLONG, ELOOP, ENOENT, EISDIR, EIO,
                          EXDEV, EBUSY})
        EXPECT_EQ(describeErrno(err).find("Systemfehler"), std::string::npos) << err;
    EXPECT_EQ(describeErrno(EFBIG), "Datei zu groß");
}
