/*
 * Puts a group box and a name filter above the programme grid and a description below it. A change
 * of group or filter runs rebuild, which hands the grid the whole channel list plus the positions
 * that pass both tests. The grid reports selection changes back to showSelection, and its choices
 * go out as the window's own signals. showGuide fills the group box before it rebuilds, because
 * rebuild reads the chosen group from there.
 */
#include "guidewindow.h"

#include "guidetext.h"
#include "guidewindow_grid.h"
#include "epgservice.h"
#include "programlist_files.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

GuideWindow::GuideWindow(const ProgramListFiles& lists, EpgService* service, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_lists(lists)
    , m_service(service)
    , m_grid(new GuideGrid(this))
    , m_group(new QComboBox(this))
    , m_filter(new QLineEdit(this))
    , m_description(new QLabel(this))
{
    setObjectName(QStringLiteral("GuideWindow"));
    m_group->setObjectName(QStringLiteral("guideGroup"));
    m_filter->setObjectName(QStringLiteral("guideFilter"));
    m_filter->setClearButtonEnabled(true);
    m_description->setObjectName(QStringLiteral("guideDescription"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Guide texts are shown as they are; anything in them that looks like markup is not
    // interpreted.
    m_description->setTextFormat(Qt::PlainText);
    m_description->setMinimumHeight(fontMetrics().height() * 4);
    m_grid->setEpgService(service);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_group);
    bar->addWidget(m_filter, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_description);

    connect(m_group, qOverload<int>(&QComboBox::currentIndexChanged), this, &GuideWindow::rebuild);
    connect(m_filter, &QLineEdit::textChanged, this, &GuideWindow::rebuild);
    connect(m_grid, &GuideGrid::selectionChanged, this, &GuideWindow::showSelection);
    connect(m_grid, &GuideGrid::channelChosen, this, &GuideWindow::channelChosen);
    connect(m_grid, &GuideGrid::catchupChosen, this, &GuideWindow::catchupChosen);
    retranslate();
    resize(1000, 600);
}

void GuideWindow::retranslate()
{
    setWindowTitle(tr("Programme guide"));
    m_filter->setPlaceholderText(tr("Filter channels"));
    // The box is empty until fillGroups has run, so the constructor's call finds no entry to
    // rename.
    if (m_group->count() > 0)
        m_group->setItemText(0, tr("All channels"));
    showSelection();
}

void GuideWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void GuideWindow::fillGroups()
{
    // Entry 0 stands for no group and is told by its index, not its text, which changes with the
    // language.
    const QString current = m_group->currentIndex() > 0 ? m_group->currentText() : QString();
    QStringList groups;
    QSet<QString> seen;
    for (const ProgramListItem& item : m_lists.iptvChannels()) {
        if (!item.group.isEmpty() && !seen.contains(item.group)) {
            seen.insert(item.group);
            groups.append(item.group);
        }
    }
    // Without the blocker, clearing and refilling would run rebuild on a half-filled box.
    const QSignalBlocker blocker(m_group);
    m_group->clear();
    m_group->addItem(tr("All channels"));
    m_group->addItems(groups);
    // The groups sit one place below their index because of entry 0: index 2 is entry 3. A group
    // that is gone gives -1, which becomes 0, all channels.
    m_group->setCurrentIndex(qMax(0, groups.indexOf(current) + 1));
}

void GuideWindow::rebuild()
{
    const QList<ProgramListItem>& channels = m_lists.iptvChannels();
    const QString group = m_group->currentIndex() > 0 ? m_group->currentText() : QString();
    const QString filter = m_filter->text().trimmed();
    QVector<int> rows;
    rows.reserve(channels.size());
    for (int i = 0; i < channels.size(); ++i) {
        const ProgramListItem& item = channels.at(i);
        if (!group.isEmpty() && item.group != group)
            continue;
        if (!filter.isEmpty() && !item.name.contains(filter, Qt::CaseInsensitive))
            continue;
        // Rows are positions in the full list, so what the grid reports can be looked up there
        // whatever the filter.
        rows.append(i);
    }
    m_grid->setChannels(channels, rows);
}

void GuideWindow::showGuide(const QString& filter)
{
    // Shown first, so that the grid has its size when it scrolls to now.
    show();
    raise();
    activateWindow();
    fillGroups();
    {
        // The rebuild below covers the new filter; the signal would cause a second one.
        const QSignalBlocker blocker(m_filter);
        m_filter->setText(filter);
    }
    rebuild();
    if (m_grid->selectedRow() < 0)
        m_grid->selectRow(0);
    m_grid->scrollToNow();
    // Comes after scrollToNow: with the present already in view, selecting it does not move the
    // grid again.
    m_grid->selectTime(m_service ? m_service->now() : QDateTime::currentSecsSinceEpoch());
    m_grid->setFocus();
}

// A programme that has not been loaded yet clears the text. The lookup itself makes the grid ask
// for it, and the grid's selectionChanged on the answer brings control back here.
void GuideWindow::showSelection()
{
    EpgProgramme p;
    if (!m_grid->selectedProgramme(&p)) {
        m_description->clear();
        return;
    }
    QString text = GuideText::titleAndTimes(p);
    if (!p.subTitle.isEmpty())
        text += QStringLiteral("\n") + p.subTitle;
    if (!p.description.isEmpty())
        text += QStringLiteral("\n") + p.description;
    m_description->setText(text);
}

void GuideWindow::keyPressEvent(QKeyEvent* event)
{
    // The grid passes on keys it does not use, so Escape arrives here while the grid has the
    // focus.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
