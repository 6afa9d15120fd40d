#pragma once
// The converter's progress line on a terminal: percent of the report read and
// the speed, rewritten in place.

#include <chrono>
#include <cstdint>
#include <ostream>

namespace rastolin {

class ProgressLine {
public:
    // Shows nothing without a stream.
    explicit ProgressLine(std::ostream* out) : m_out(out) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void bytesRead(std::uint64_t done, std::uint64_t total);
    void clear();

private:
    std::ostream* m_out;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastShown{};
};

} // namespace rastolin
