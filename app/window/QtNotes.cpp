#include "QtNotes.h"

#include <QString>

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

// Only the last few: the reason for an abort comes right before it.
constexpr std::size_t kHeldNotes = 8;

std::mutex g_lock; // Qt's own threads write notes too
std::deque<QString> g_notes;

void holdOrPrint(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const std::lock_guard lock(g_lock);
    g_notes.push_back(message);
    if (type != QtFatalMsg) {
        if (g_notes.size() > kHeldNotes)
            g_notes.pop_front();
        return;
    }
    for (const QString& note : g_notes)
        std::fprintf(stderr, "rastolin: %s\n", note.toLocal8Bit().constData());
    g_notes.clear();
}

} // namespace

QtMessageHandler holdBackQtNotes() { return qInstallMessageHandler(holdOrPrint); }
