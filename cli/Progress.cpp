/*
 * Redraws one progress row at most five times a second and blanks it on clear(), which the
 * destructor also calls.
 */
#include "cli/Progress.h"

#include <cstdio>
#include <string>

namespace rastolin {

void ProgressLine::bytesRead(std::uint64_t done, std::uint64_t total)
{
    if (!m_out)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastShown < std::chrono::milliseconds(200))
        return;
    m_lastShown = now;
    const double secs = std::chrono::duration<double>(now - m_start).count();
    const double megabytes = static_cast<double>(done) / (1024.0 * 1024.0);
    char line[96];
    // A total of 0 shows 0 % instead of dividing by zero.
    std::snprintf(line, sizeof line, "\r%-22s %3d %%  %7.1f MB/s", "Umwandeln",
                  total ? static_cast<int>(done * 100 / total) : 0, secs > 0 ? megabytes / secs : 0.0);
    *m_out << line << std::flush;
    m_shown = true;
}

void ProgressLine::clear()
{
    // The row is normally 42 columns wide, so 60 blanks cover it.
    if (m_out && m_shown) {
        *m_out << "\r" << std::string(60, ' ') << "\r" << std::flush;
        m_shown = false;
    }
}

} // namespace rastolin
