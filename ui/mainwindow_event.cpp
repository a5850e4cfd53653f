// Pointer, enter/leave and window-state handling of the main window.

#include "mainwindow.h"

#include "application.h"
#include "logging.h"

#include <QDebug>
#include <QMouseEvent>

int MainWindow::dockAutoShow() const
{
    ConfigFile& config = Application::instance()->config();
    return config.effectiveInt(QStringLiteral("program_dock.auto_show"));
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_dragOffset = pos() - event->globalPos();
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    event->accept();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent*)
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    ConfigFile& config = Application::instance()->config();
    setCursor(Qt::ArrowCursor);
    const int seconds = config.value(QStringLiteral("app.mouse_pointer_auto_hide_seconds")).toInt();
    m_hideMousePointerTimer.start(seconds > 0 ? seconds * 1000 : 1000);

    m_controlWidget.show();

    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() + m_dragOffset);

    const QPoint p = event->pos();
    if (!m_dock.isVisible() && p.x() < 60 && p.y() <= centralWidget()->height() - 1
        && dockAutoShow() != 0)
        m_dock.show();

    // The status block while the pointer rests in the trigger area.
    const QString trigger = config.value(QStringLiteral("app.onscreenmessage.status_display_trigger_rect"));
    if (trigger.isEmpty() || m_player.isPaused())
        return;
    const QStringList parts = trigger.split(QLatin1Char(','));
    if (parts.size() != 4)
        return;
    const int x0 = parts[0].toInt();
    const int y0 = parts[1].toInt();
    double fw = parts[2].toDouble();
    double fh = parts[3].toDouble();
    if (fw <= 0 || fw > 1)
        fw = 1.0;
    if (fh <= 0 || fh > 1)
        fh = 0.2;
    if (p.y() > y0 && p.x() > x0 && p.x() < x0 + int(width() * fw) && p.y() < y0 + int(height() * fh))
        m_osd.showStatus();
}

void MainWindow::enterEvent(QEvent*)
{
    m_controlWidget.show();
    if (!isFullScreen() && dockAutoShow() != 0 && !m_dock.isFloating() && m_dock.isHidden())
        m_dock.show();
}

void MainWindow::leaveEvent(QEvent*)
{
    if (!isFullScreen() && dockAutoShow() != 0 && !m_dock.isFloating() && m_dock.isVisible())
        m_dock.hide();
}

// The control bar spans the bottom of the picture, one pixel in from its
// edges, at least 50 pixels high. It is placed in the picture's own
// coordinates, so a dock beside the picture never cuts its right end off.
void MainWindow::placeControlWidget()
{
    const int height = qMax(50, Application::instance()->config().value(QStringLiteral("app.control_widget.height")).toInt());
    m_controlWidget.resize(qMax(0, m_player.width() - 2), height);
    m_controlWidget.move(1, m_player.height() - height - 1);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The bar follows the picture: with the window, and also when the dock
    // shows or hides and the picture alone changes size.
    if (watched == &m_player && event->type() == QEvent::Resize)
        placeControlWidget();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event)
{
    // A key held while the window loses the keyboard is never seen let go.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_heldChannelKey) {
        m_heldChannelKey = 0;
        m_zapper.releaseKey();
    }
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (windowState() & Qt::WindowMaximized)
        showFullScreen();
    else if (windowState() & Qt::WindowFullScreen)
        qCDebug(lcUi) << Q_FUNC_INFO << " full screen.";
    else if (windowState() & Qt::WindowMinimized)
        qCDebug(lcUi) << Q_FUNC_INFO << " screen minimized.";
}
