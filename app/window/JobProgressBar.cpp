#include "JobProgressBar.h"

#include <QAccessible>

#include <algorithm>

JobProgressBar::JobProgressBar(QWidget* parent) : QProgressBar(parent)
{
    // Connected before anyone else can be: a reader told of a new value
    // already hears the step it counts.
    connect(this, &QProgressBar::valueChanged, this, [this](int value) {
        if (m_run == Run::Running)
            m_stepsDone = std::max(m_stepsDone, value - minimum());
    });
}

void JobProgressBar::jobStarted()
{
    m_run = Run::Running;
    m_stepsDone = 0;
}

void JobProgressBar::jobEnded(bool failed)
{
    m_run = failed ? Run::Failed : Run::Finished;
    // The bar itself shows 0 by now; the reader learns the job's end.
    QAccessibleValueChangeEvent event(this, m_stepsDone);
    QAccessible::updateAccessibility(&event);
}

QString JobProgressBar::spokenState() const
{
    const int steps = maximum() - minimum();
    switch (m_run) {
    case Run::None: return QStringLiteral("Noch keine Umwandlung");
    case Run::Running: return QStringLiteral("%1 von %2 Schritten").arg(m_stepsDone).arg(steps);
    case Run::Finished:
        if (m_stepsDone == steps)
            return QStringLiteral("Fertig, alle %1 Schritte getan").arg(steps);
        return QStringLiteral("%1 von %2 Schritten getan").arg(m_stepsDone).arg(steps);
    case Run::Failed: return QStringLiteral("Abgebrochen nach %1 von %2 Schritten").arg(m_stepsDone).arg(steps);
    }
    return {};
}
