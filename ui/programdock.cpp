/*
 * Builds the dock and links its filter field to the program list. The hint in the empty field is
 * ordinary text, not a Qt placeholder, so the focus and text handlers have to put it in, take it
 * out and keep it from being used as a filter. A single-shot timer hides the dock, and is started
 * anew while a line edit in it has the focus.
 */
#include "programdock.h"

#include "configfile.h"
#include "filterlineedit.h"
#include "programlist.h"

#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

QString searchingText()
{
    return ProgramDock::tr("Searching ...");
}

} // namespace

ProgramDock::ProgramDock(QWidget* parent)
    : QDockWidget(tr("Programs"), parent)
{
    // QMainWindow finds a dock in a saved layout by its object name.
    setObjectName(QStringLiteral("ProgramDock"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    setAutoFillBackground(true);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    auto* content = new QWidget(this);
    content->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(content);
    m_filterLineEdit = new FilterLineEdit(content);
    m_filterLineEdit->setCursor(Qt::PointingHandCursor);
    m_filterLineEdit->setText(searchingText());
    m_programList = new ProgramList(content);
    m_guideProgress = new QProgressBar(content);
    m_guideProgress->setObjectName(QStringLiteral("GuideProgress"));
    m_guideProgress->setRange(0, 1000);
    m_guideProgress->setTextVisible(true);
    m_guideProgress->hide();
    layout->addWidget(m_filterLineEdit);
    layout->addWidget(m_guideProgress);
    layout->addWidget(m_programList);
    setWidget(content);

    connect(m_filterLineEdit, &QLineEdit::textChanged, this, &ProgramDock::filterLineEditTextChanged);
    connect(m_filterLineEdit, &FilterLineEdit::focusIn, this, &ProgramDock::filterLineEditFocusIn);
    connect(m_filterLineEdit, &FilterLineEdit::focusOut, this, &ProgramDock::filterLineEditFocusOut);

    m_autoHideTimer.setSingleShot(true);
    connect(&m_autoHideTimer, &QTimer::timeout, this, &ProgramDock::autoHideTimeoutStart);
    // Hidden until the window's saved layout or the pointer shows it.
    hide();
}

void ProgramDock::showGuideProgress(qint64 bytesRead, qint64 bytesTotal, qint64 kept)
{
    // In thousandths, to suit the bar's range: 3 MB of 12 MB gives 250. Multiplying comes first,
    // as the integer division alone would give 0 until the end. An unknown total leaves the bar at
    // 0.
    const int value = bytesTotal > 0 ? int(qBound<qint64>(0, bytesRead * 1000 / bytesTotal, 1000)) : 0;
    m_guideProgress->setValue(value);
    const QLocale locale;
    m_guideProgress->setFormat(tr("Guide: %1 of %2 read, %3 programmes")
                                   .arg(locale.formattedDataSize(bytesRead), locale.formattedDataSize(bytesTotal),
                                        locale.toString(kept)));
    m_guideProgress->show();
}

void ProgramDock::hideGuideProgress()
{
    m_guideProgress->hide();
}

unsigned long ProgramDock::getAutoHideTimeoutSeconds() const
{
    ConfigFile* config = ConfigFile::instance();
    // The 3 here serves only when there is no configuration object.
    return config ? config->effectiveInt(QStringLiteral("programdock.timeout")) : 3;
}

void ProgramDock::filterLineEditTextChanged(const QString& text)
{
    // The hint coming back must not filter the list for its own words.
    if (text != searchingText())
        m_programList->filterItems(text);
}

void ProgramDock::filterLineEditFocusIn()
{
    // Clearing the field also drops an earlier filter: textChanged brings the empty text to the
    // list.
    m_filterLineEdit->setText(QString());
}

void ProgramDock::filterLineEditFocusOut()
{
    // A filter that was typed stays in the field and in force.
    if (m_filterLineEdit->text().isEmpty())
        m_filterLineEdit->setText(searchingText());
}

void ProgramDock::startAutoHideTimer()
{
    m_autoHideTimer.start(int(getAutoHideTimeoutSeconds() * 1000));
}

void ProgramDock::autoHideTimeoutStart()
{
    // Not while something is being typed into it (the filter, a new name).
    QWidget* focus = focusWidget();
    // focusWidget() names the last child that had the focus, even when the focus is elsewhere by
    // now, hence hasFocus(). Starting the timer again, rather than just returning, lets the dock
    // hide once typing is over.
    if (focus && focus->hasFocus() && qobject_cast<QLineEdit*>(focus)) {
        startAutoHideTimer();
        return;
    }
    hide();
}
