#pragma once

#include <QDockWidget>
#include <QTimer>

class FilterLineEdit;
class ProgramList;
class QProgressBar;

// The dock on the left: a filter field above the program list. It hides
// itself a few seconds after it was shown, or after the pointer left it,
// unless the pointer is over it.
class ProgramDock : public QDockWidget
{
    Q_OBJECT

public:
    explicit ProgramDock(QWidget* parent = nullptr);

    ProgramList* programList() { return m_programList; }
    FilterLineEdit* filterLineEdit() { return m_filterLineEdit; }
    const QTimer& autoHideTimer() const { return m_autoHideTimer; }
    // A thin bar under the filter while the guide is read: bytes read of
    // the total, and the programmes kept so far. Hidden again by
    // hideGuideProgress().
    void showGuideProgress(qint64 bytesRead, qint64 bytesTotal, qint64 kept);
    void hideGuideProgress();
    const QProgressBar* guideProgress() const { return m_guideProgress; }

    // The "user.programdock.timeout" setting when it is 1 to 100, else 3.
    unsigned long getAutoHideTimeoutSeconds() const;

Q_SIGNALS:
    void visibleStatus(bool isVisible);

public Q_SLOTS:
    void filterLineEditTextChanged(const QString& text);
    void filterLineEditFocusIn();
    void filterLineEditFocusOut();
    void autoHideTimeoutStart();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void startAutoHideTimer();

    FilterLineEdit* m_filterLineEdit;
    ProgramList* m_programList;
    QProgressBar* m_guideProgress;
    QTimer m_autoHideTimer;
};
