#include "core/WorkList.h"

#include "core/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rastolin {

void WorkList::put(std::size_t i, std::string line)
{
    ++m_revision;
    m_lines.at(i) = std::move(line);
}

void WorkList::insert(std::size_t i, std::string line)
{
    ++m_revision;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(std::min(i, m_lines.size())),
                   std::move(line));
}

void WorkList::eraseRange(std::size_t first, std::size_t last)
{
    ++m_revision;
    last = std::min(last, m_lines.size());
    if (first >= last)
        return;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(first),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(last));
}

void WorkList::append(std::string line)
{
    ++m_revision;
    m_lines.push_back(std::move(line));
}

void WorkList::assign(Lines lines)
{
    ++m_revision;
    m_lines = std::move(lines);
}

std::size_t WorkList::maxLength() const
{
    std::size_t m = 0;
    for (const auto& l : m_lines)
        m = std::max(m, l.size());
    return m;
}

std::string WorkList::text() const
{
    std::size_t total = 0;
    for (const auto& l : m_lines)
        total += l.size() + 2;
    std::string t;
    t.reserve(total);
    for (const auto& l : m_lines) {
        t += l;
        t += "\r\n";
    }
    return t;
}

void WorkList::setText(std::string_view text)
{
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    Lines lines;
    appendSplitLines(lines, text);
    assign(std::move(lines));
}

void appendSplitLines(WorkList::Lines& out, std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* segEnd = lf ? lf : end;
        // Lone CRs inside the segment end lines of their own.
        for (;;) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(segEnd - p)));
            if (!cr)
                break;
            out.emplace_back(p, cr);
            p = cr + 1;
            if (p == segEnd && lf) { // CR LF: one break
                p = lf + 1;
                goto nextSegment;
            }
        }
        if (lf) {
            out.emplace_back(p, lf);
            p = lf + 1;
        } else {
            if (p < end)
                out.emplace_back(p, end);
            p = end;
        }
    nextSegment:;
    }
}

int readWholeFile(const std::string& path, std::string& data)
{
    data.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    if (st.st_size > 0)
        data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    for (;;) {
        if (have == data.size())
            data.resize(std::max<std::size_t>(data.size() * 2, 1 << 16));
        const ssize_t n = ::read(fd, data.data() + have, data.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    data.resize(have);
    return 0;
}

WorkList loadReport(const std::string& path)
{
    std::string data;
    if (const int err = readWholeFile(path, data))
        throw LoadError("Die Datei „" + path + "“ kann nicht gelesen werden: " + describeErrno(err) + ".");
    std::string_view text(data);
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos) {
        const auto rest = text.substr(nul);
        const auto stray = rest.find_first_not_of(std::string_view("\0\x1a", 2));
        if (stray != std::string_view::npos)
            throw TextAfterNulError("Die Datei „" + path + "“ enthält nach einem NUL-Byte an Byte-Position "
                            + std::to_string(nul) + " weiteren Text (ab Byte-Position "
                            + std::to_string(nul + stray)
                            + "), der sonst verloren ginge. Es wurde nichts umgewandelt.");
        text = text.substr(0, nul);
    }
    WorkList::Lines lines;
    appendSplitLines(lines, text);
    return WorkList(std::move(lines));
}

} // namespace rastolin
