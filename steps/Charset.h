#pragma once
// The seven German letters between the OEM and the ANSI code page; every
// other byte keeps its value.

#include "steps/Stage.h"

#include <cstddef>
#include <string_view>

namespace rastolin {

unsigned char OemToAnsiChar(unsigned char c);
unsigned char AnsiToOemChar(unsigned char c);

// The direction the caption of AscAnsLbl asks for: "ANSI" maps OEM letters to
// ANSI, "ASCII" the other way, anything else nothing.
enum class CharsetTarget { None, Ansi, Ascii };
CharsetTarget charsetTarget(std::string_view caption);
void convertCharset(char* line, std::size_t size, CharsetTarget target);

class CharsetStage : public Stage {
public:
    explicit CharsetStage(CharsetTarget target) : m_target(target) {}
    void line(Line l) override;

private:
    CharsetTarget m_target;
};

} // namespace rastolin
