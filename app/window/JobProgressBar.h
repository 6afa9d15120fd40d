#pragma once
// The progress bar ProgressBar: goes back to 0 when a job ends, as it always
// has, yet keeps how far the last job came, for a screen reader to tell.

#include <QProgressBar>

class JobProgressBar : public QProgressBar {
    Q_OBJECT
public:
    enum class Run { None, Running, Finished, Failed };

    explicit JobProgressBar(QWidget* parent = nullptr);

    void jobStarted();
    // A failed job ended by an error or an abort, where the bar then stood.
    void jobEnded(bool failed);

    Run run() const { return m_run; }
    // The most steps the running or last job had done.
    int stepsDone() const { return m_stepsDone; }
    // What a screen reader says of it, in German.
    QString spokenState() const;

private:
    Run m_run = Run::None;
    int m_stepsDone = 0;
};
