#pragma once
// Path pieces as the report names them. Windows-style names split at the last
// backslash or colon; names on this platform also use '/', so it splits too.

#include <string>
#include <string_view>

namespace rastolin {

std::size_t lastDelimiter(std::string_view path); // npos when there is none
std::string folderPart(std::string_view path);    // up to and including the delimiter
std::string fileNamePart(std::string_view path);  // after the delimiter
// From the last point after the last delimiter to the end, or empty.
std::string extensionOf(std::string_view path);
// Replaces the extension, or appends when there is none.
std::string changeExtension(std::string_view path, std::string_view ext);

} // namespace rastolin
