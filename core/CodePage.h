#pragma once
// Decoding report bytes for messages on a terminal. The conversion itself
// never decodes; this is only for text a person reads.

#include <string>
#include <string_view>

namespace rastolin {

// Code page 850 bytes as UTF-8; control bytes below 32 are shown as \xNN.
std::string cp850ToUtf8(std::string_view bytes);

} // namespace rastolin
