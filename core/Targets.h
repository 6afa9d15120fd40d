#pragma once
#include <string>
namespace rastolin {
// One file: the same device and inode, or, where either is not there yet,
// the same path once made absolute and resolved.
bool sameFile(const std::string& a, const std::string& b);
} // namespace rastolin
