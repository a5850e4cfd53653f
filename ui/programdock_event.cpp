// Showing, hiding and the pointer: the program dock's auto-hide.

#include "programdock.h"

// Drives the auto-hide timer from visibility and pointer: showing the dock or leaving it starts
// the full wait, entering or hiding it stops the timer, so it cannot run out under the pointer.
void ProgramDock::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    startAutoHideTimer();
    Q_EMIT visibleStatus(true);
}

void ProgramDock::hideEvent(QHideEvent* event)
{
    QDockWidget::hideEvent(event);
    Q_EMIT visibleStatus(false);
    m_autoHideTimer.stop();
}

void ProgramDock::enterEvent(QEvent* event)
{
    QDockWidget::enterEvent(event);
    m_autoHideTimer.stop();
    if (isHidden())
        show();
}

void ProgramDock::leaveEvent(QEvent* event)
{
    QDockWidget::leaveEvent(event);
    m_autoHideTimer.stop();
    startAutoHideTimer();
}
