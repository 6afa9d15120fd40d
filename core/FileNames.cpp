/*
 * Cuts path strings at the last delimiter or point by text alone; the folder and extension
 * functions build on lastDelimiter, and changeExtension on extensionOf.
 */
#include "core/FileNames.h"

namespace rastolin {

std::size_t lastDelimiter(std::string_view path) { return path.find_last_of("\\:/"); }

std::string folderPart(std::string_view path)
{
    const auto d = lastDelimiter(path);
    return d == std::string_view::npos ? std::string() : std::string(path.substr(0, d + 1));
}

std::string fileNamePart(std::string_view path)
{
    const auto d = lastDelimiter(path);
    return std::string(d == std::string_view::npos ? path : path.substr(d + 1));
}

std::string extensionOf(std::string_view path)
{
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    // A point in a folder name starts no extension: "a.b/c" has its point at 1 and its delimiter
    // at 3, so the result is empty.
    const auto d = lastDelimiter(path);
    if (d != std::string_view::npos && d > dot)
        return {};
    return std::string(path.substr(dot));
}

std::string changeExtension(std::string_view path, std::string_view ext)
{
    const auto old = extensionOf(path);
    return std::string(path.substr(0, path.size() - old.size())) + std::string(ext);
}

} // namespace rastolin
