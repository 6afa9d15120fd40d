/*
 * Carries the presenter's calls to TForm1's controls and brings the user's choice of reports back.
 * File names cross in the file system's encoding, label captions in UTF-8. The object keeps little
 * state of its own: whether the busy cursor is set, and reports handed over in advance for the
 * next job.
 */
#include "QtHost.h"

#include "Dialogs.h"
#include "TForm1.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSignalBlocker>

namespace {

QString fromBytes(std::string_view s) { return QFile::decodeName(QByteArray(s.data(), static_cast<qsizetype>(s.size()))); }

} // namespace

// The override cursor belongs to the whole application and would outlive this object.
QtHost::~QtHost() { setBusyCursor(false); }

// User events are handled inside this call, even in the middle of a job; that is why TForm1's
// handlers check m_job.running.
void QtHost::pump() { QCoreApplication::processEvents(); }
void QtHost::repaint() { m_f.repaint(); }

void QtHost::setBusyCursor(bool busy)
{
    // Qt stacks override cursors: two pushes and one restore would leave the hourglass standing.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void QtHost::showList(const rastolin::WorkList* list)
{
    if (list)
        m_f.REMemo->setLines(*list);
    else
        m_f.REMemo->clear();
}
void QtHost::replaceFirstShownLine(std::string_view line) { m_f.REMemo->replaceFirstLine(line); }
void QtHost::appendShownLine(std::string_view line) { m_f.REMemo->appendLine(line); }

void QtHost::boxChanged(rastolin::BoxId id, const rastolin::BoxState& b)
{
    QCheckBox* box = m_f.stepBox(id);
    // Without the block, setChecked would emit toggled and run TForm1's handler as if the user had
    // clicked.
    const QSignalBlocker block(box);
    box->setChecked(b.checked);
    box->setEnabled(b.enabled);
}

void QtHost::labelChanged(rastolin::LabelId id, const rastolin::LabelState& l)
{
    QLabel* label = m_f.labelOf(id);
    label->setText(QString::fromUtf8(l.caption.data(), static_cast<qsizetype>(l.caption.size())));
    label->setEnabled(l.enabled);
}

void QtHost::progressReset(int maximum)
{
    m_f.ProgressBar->setMaximum(maximum);
    m_f.ProgressBar->setValue(0);
}
void QtHost::progressStep() { m_f.ProgressBar->setValue(m_f.ProgressBar->value() + 1); }
void QtHost::progressPosition(int position) { m_f.ProgressBar->setValue(position); }

void QtHost::showInputName(std::string_view text) { m_f.InputFN->setText(fromBytes(text)); }
void QtHost::showResultName(std::string_view text) { m_f.ErgebnisFN->setText(fromBytes(text)); }

void QtHost::fileButtonsEnabled(bool enabled)
{
    m_f.SpeedButton1->setEnabled(enabled);
    m_f.SpeedButton3->setEnabled(enabled);
}

// Returns at once; the event loop ends after the running handler has finished.
void QtHost::requestTerminate() { QCoreApplication::exit(0); }

std::vector<std::string> QtHost::chooseInputFiles()
{
    std::vector<std::string> files;
    if (m_given) {
        // Used up by one job, so the next one asks the dialog again.
        files = std::move(*m_given);
        m_given.reset();
    } else {
        for (const auto& f : m_f.m_dialogs->openFiles(&m_f, TForm1::lastReportFolder()))
            files.push_back(QFile::encodeName(f).toStdString());
    }
    if (files.empty())
        return files;
    // Throws when the target would overwrite one of these reports, whether given or chosen; the
    // folder is then not remembered.
    m_f.refuseTargetAmong(files);
    TForm1::rememberReportFolder(files.front());
    return files;
}
