#pragma once
// The seven German letters between the OEM and the ANSI code page; every
// other byte keeps its value.

#include "app/driver/JobState.h"

namespace rastolin {

unsigned char OemToAnsiChar(unsigned char c);
unsigned char AnsiToOemChar(unsigned char c);

// The direction the caption of AscAnsLbl asks for: "ANSI" maps OEM letters to
// ANSI, "ASCII" the other way, anything else nothing.
enum class CharsetTarget { None, Ansi, Ascii };
CharsetTarget charsetTarget(const JobState& s);
void convertCharset(char* line, std::size_t size, CharsetTarget target);

namespace steps {
void convertCharset(JobState& s, Host& h); // CheckBox10
} // namespace steps

// The label click: switches the memo's character set and the target caption.
void AscAnsLblClick(JobState& s, Host& h);

} // namespace rastolin
