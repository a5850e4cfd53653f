/*
 * Draws the channels as rows against a time axis and lets the keyboard, wheel and mouse move a
 * selection made of a row and a time. Programmes are fetched in blocks of fixed length per channel
 * key. programmesOf returns what is held and notes what is missing, a timer lets askForMissing
 * send the requests, and onProgrammes stores the answers and repaints, so a paint may first show
 * gaps. Rows index m_rows, whose values are positions in m_channels; the outgoing signals carry
 * positions. setChannels sets the origin and span that the time calculations rest on, so it has to
 * run before a time is selected.
 */
#include "guidewindow_grid.h"

#include "epgchannelkey.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Held blocks beyond this many are dropped (and asked for again when seen).
constexpr int kMaxHeldBlocks = 20000;

// Names one block of one channel in both m_held and m_askedKeys, so the two must build it alike.
QString blockKey(const QString& key, qint64 block)
{
    return key + QLatin1Char('/') + QString::number(block);
}

// Plain division rounds towards zero and would put second -1 into block 0 along with second 1.
// Here -1 down to -kBlockSeconds fall into block -1, and the next earlier second into block -2.
qint64 blockOf(qint64 secs)
{
    // Floor, also before the epoch.
    return secs >= 0 ? secs / GuideGrid::kBlockSeconds : -((-secs + GuideGrid::kBlockSeconds - 1) / GuideGrid::kBlockSeconds);
}

} // namespace

GuideGrid::GuideGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("GuideGrid"));
    setFocusPolicy(Qt::StrongFocus);
    // With the bars fixed in place, a change of their ranges does not change the viewport's size.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Sizes follow the font: with an average character 7 pixels wide, the names take 168 pixels
    // and an hour 252.
    const QFontMetrics metrics(font());
    m_rowHeight = metrics.height() * 2 + 4;
    m_headerHeight = metrics.height() + 8;
    m_nameWidth = metrics.averageCharWidth() * 24;
    m_pixelsPerHour = metrics.averageCharWidth() * 36;
    // With no delay the timer fires once control is back in the event loop, so the blocks missed
    // during one paint are asked for together.
    m_askTimer.setSingleShot(true);
    m_askTimer.setInterval(0);
    connect(&m_askTimer, &QTimer::timeout, this, &GuideGrid::askForMissing);
    // The line at the present time moves on.
    m_clockTimer.setInterval(30000);
    connect(&m_clockTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    m_clockTimer.start();
}

// A null service is allowed; the grid then runs on the system clock and has no programmes. What
// was held or asked belongs to the old service, and its request numbers could be mistaken for the
// new one's, so it is dropped.
void GuideGrid::setEpgService(EpgService* service)
{
    if (m_epg)
        disconnect(m_epg, nullptr, this, nullptr);
    m_epg = service;
    if (service) {
        connect(service, &EpgService::programmesReady, this, &GuideGrid::onProgrammes);
        connect(service, &EpgService::reloaded, this, &GuideGrid::forgetProgrammes);
    }
    forgetProgrammes();
}

void GuideGrid::setChannels(const QList<ProgramListItem>& channels, const QVector<int>& rows)
{
    m_channels = channels;
    m_rows = rows;
    // The cached keys are filed under list positions, which may now mean other channels.
    m_keys.clear();
    // Back to the oldest programme an archive of these channels reaches,
    // at least a day, at most a week; a week ahead.
    int pastDays = 1;
    for (int position : qAsConst(m_rows))
        pastDays = qMax(pastDays, qMin(7, m_channels.at(position).catchupDays));
    const qint64 now = m_epg ? m_epg->now() : QDateTime::currentSecsSinceEpoch();
    // The origin is a whole hour: at 20:40 with one past day it is 20:00 the day before. The span
    // then is 9 days and ends eight days after that rounded hour, so a week still lies ahead when
    // the origin is a day old.
    m_origin = now / 3600 * 3600 - qint64(pastDays) * 86400;
    m_span = qint64(pastDays + 8) * 86400;
    // Zero means that no time has been selected yet; later calls keep the user's time.
    if (m_selectedTime == 0)
        m_selectedTime = now;
    // The row number is kept, not the channel: row 12 of a list cut to 5 rows becomes row 4. With
    // no rows it is -1, and once there are rows again it is 0.
    m_selectedRow = m_rows.isEmpty() ? -1 : qBound(0, m_selectedRow, m_rows.size() - 1);
    updateScrollBars();
    viewport()->update();
    // Sent even if the row number stayed the same, since another channel may be in that row.
    Q_EMIT selectionChanged();
}

// The key is worked out on first use and cached, as painting asks for it again and again. The row
// must be a valid index into m_rows.
QString GuideGrid::keyOfRow(int row) const
{
    const int position = m_rows.at(row);
    auto it = m_keys.constFind(position);
    if (it != m_keys.constEnd())
        return *it;
    const ProgramListItem& item = m_channels.at(position);
    const QString key = epgChannelKey(item.tvgId, item.tvgName, item.name);
    m_keys.insert(position, key);
    return key;
}

// With names 168 pixels wide, 252 pixels an hour and no scrolling, a time 90 minutes after the
// origin is at 168 + 378 = 546.
int GuideGrid::xOf(qint64 secs) const
{
    return m_nameWidth + int((secs - m_origin) * m_pixelsPerHour / 3600) - horizontalScrollBar()->value();
}

// The reverse of xOf, to within a pixel's worth of time: 546 gives back 378 * 3600 / 252 = 5400
// seconds after the origin.
qint64 GuideGrid::timeAt(int x) const
{
    return m_origin + qint64(x - m_nameWidth + horizontalScrollBar()->value()) * 3600 / m_pixelsPerHour;
}

// Counts whole rows. The minimum of 1 keeps Page Up and Page Down moving in a very low window.
int GuideGrid::visibleRowCount() const
{
    return qMax(1, (viewport()->height() - m_headerHeight) / m_rowHeight);
}

// The horizontal bar counts pixels and the vertical one rows; the other methods rely on these
// units.
void GuideGrid::updateScrollBars()
{
    const int cells = qMax(1, viewport()->width() - m_nameWidth);
    const int total = int(m_span * m_pixelsPerHour / 3600);
    horizontalScrollBar()->setRange(0, qMax(0, total - cells));
    horizontalScrollBar()->setPageStep(cells);
    horizontalScrollBar()->setSingleStep(m_pixelsPerHour / 2);
    const int visible = visibleRowCount();
    verticalScrollBar()->setRange(0, qMax(0, m_rows.size() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
}

void GuideGrid::scrollToNow()
{
    const qint64 now = m_epg ? m_epg->now() : QDateTime::currentSecsSinceEpoch();
    // Half an hour of the past stays in view.
    horizontalScrollBar()->setValue(int((now - 1800 - m_origin) * m_pixelsPerHour / 3600));
}

// Gives the programmes that overlap from up to but not including to, leaving out blocks not held
// yet. Those go into m_missing and start the timer, so even a lookup from a const method leads to
// a request. A channel with an empty key is not asked for.
QList<EpgProgramme> GuideGrid::programmesOf(int row, qint64 from, qint64 to) const
{
    QList<EpgProgramme> list;
    const QString key = keyOfRow(row);
    if (key.isEmpty())
        return list;
    for (qint64 block = blockOf(from); block <= blockOf(to - 1); ++block) {
        const QString held = blockKey(key, block);
        const auto it = m_held.constFind(held);
        if (it == m_held.constEnd()) {
            // A block already on its way is not asked for again by the repaints in between.
            if (!m_askedKeys.contains(held)) {
                QStringList& missing = m_missing[block];
                if (!missing.contains(key))
                    missing.append(key);
                if (!m_askTimer.isActive())
                    m_askTimer.start();
            }
            continue;
        }
        // A programme across two blocks is in both: taken once.
        for (const EpgProgramme& p : *it) {
            // This relies on programmes being in order of start within a block. One that crosses a
            // block's edge comes up again with the start it had before, so it is not later than
            // the last and is skipped.
            if (p.stop > from && p.start < to && (list.isEmpty() || p.start > list.last().start))
                list.append(p);
        }
    }
    return list;
}

// The result points into list and is valid just as long as list is. The stop belongs to the next
// programme: at 18:30 one that ran 18:00–18:30 no longer matches.
const EpgProgramme* GuideGrid::programmeAt(const QList<EpgProgramme>& list, qint64 secs) const
{
    for (const EpgProgramme& p : list) {
        if (p.start <= secs && secs < p.stop)
            return &p;
    }
    return nullptr;
}

bool GuideGrid::programmeAt(int row, qint64 secs, EpgProgramme* out) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    // The list needs a name here because p points into it.
    const QList<EpgProgramme> list = programmesOf(row, secs, secs + 1);
    const EpgProgramme* p = programmeAt(list, secs);
    if (p && out)
        *out = *p;
    return p != nullptr;
}

// False can also mean that the block is still being fetched; selectionChanged follows when it
// arrives.
bool GuideGrid::selectedProgramme(EpgProgramme* programme) const
{
    return programmeAt(m_selectedRow, m_selectedTime, programme);
}

void GuideGrid::askForMissing()
{
    if (!m_epg) {
        m_missing.clear();
        return;
    }
    // Checked before asking, not when answers are stored, so the answers to this round go into the
    // emptied store and the count may pass the limit for a while.
    if (m_held.size() > kMaxHeldBlocks)
        m_held.clear();
    // One request for each block, covering the channels that lack it.
    for (auto it = m_missing.constBegin(); it != m_missing.constEnd(); ++it) {
        const qint64 from = it.key() * kBlockSeconds;
        const int request = m_epg->requestProgrammes(it.value(), from, from + kBlockSeconds);
        // The request is noted after the call returns, so the answer must not arrive during the
        // call: onProgrammes would not know its number and would drop it.
        m_asked.insert(request, qMakePair(it.key(), it.value()));
        for (const QString& key : it.value())
            m_askedKeys.insert(blockKey(key, it.key()));
    }
    m_missing.clear();
}

void GuideGrid::onProgrammes(int request, const EpgService::ProgrammeMap& programmes)
{
    // A number not found gives an empty list of keys. This sorts out answers to requests that
    // forgetProgrammes has dropped and those that were not made by this grid.
    const auto asked = m_asked.take(request);
    if (asked.second.isEmpty())
        return;
    bool selectedAnswered = false;
    const QString selectedKey = m_selectedRow >= 0 && m_selectedRow < m_rows.size() ? keyOfRow(m_selectedRow)
                                                                                      : QString();
    for (const QString& key : asked.second) {
        const QString held = blockKey(key, asked.first);
        m_askedKeys.remove(held);
        // A channel without programmes is stored as an empty list, which counts as held and keeps
        // it from being asked for over and over.
        m_held.insert(held, programmes.value(key));
        selectedAnswered = selectedAnswered || key == selectedKey;
    }
    viewport()->update();
    if (selectedAnswered)
        Q_EMIT selectionChanged();
}

// Clearing m_asked makes answers still on their way count as unknown. The repaint then asks anew
// for what is in view.
void GuideGrid::forgetProgrammes()
{
    m_held.clear();
    m_asked.clear();
    m_askedKeys.clear();
    m_missing.clear();
    viewport()->update();
}

void GuideGrid::selectRow(int row)
{
    if (m_rows.isEmpty())
        return;
    // Steps past either end are held at the first or last row, so Up on row 0 changes nothing and
    // sends no signal.
    row = qBound(0, row, m_rows.size() - 1);
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    ensureSelectionVisible();
    viewport()->update();
    Q_EMIT selectionChanged();
}

void GuideGrid::selectTime(qint64 secs)
{
    // The end of the span is exclusive, so the last time that can be selected is one second before
    // it.
    m_selectedTime = qBound(m_origin, secs, m_origin + m_span - 1);
    ensureSelectionVisible();
    viewport()->update();
    Q_EMIT selectionChanged();
}

void GuideGrid::ensureSelectionVisible()
{
    const int visible = visibleRowCount();
    QScrollBar* vertical = verticalScrollBar();
    // Scrolls by no more rows than needed to bring the row to the top or bottom edge.
    if (m_selectedRow >= 0 && m_selectedRow < vertical->value())
        vertical->setValue(m_selectedRow);
    else if (m_selectedRow >= vertical->value() + visible)
        vertical->setValue(m_selectedRow - visible + 1);
    const int x = xOf(m_selectedTime);
    // A time out of view is brought to a quarter of the way across the cells: with 168 pixels of
    // names and 800 of cells it lands at 368, which leaves more room for what follows.
    if (x < m_nameWidth || x >= viewport()->width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x - m_nameWidth
                                        - (viewport()->width() - m_nameWidth) / 4);
}

// The programme must be over and must have begun within the archive's days. With 3 days, one that
// began 71 hours ago qualifies and one that began 73 hours ago does not.
bool GuideGrid::isCatchup(int row, const EpgProgramme& programme) const
{
    const int days = m_channels.at(m_rows.at(row)).catchupDays;
    const qint64 now = m_epg ? m_epg->now() : QDateTime::currentSecsSinceEpoch();
    return days > 0 && programme.stop <= now && programme.start >= now - qint64(days) * 86400;
}

// Plays the selected programme from the archive if it can, otherwise the channel itself; that
// includes a running, coming or unknown programme.
void GuideGrid::activate()
{
    if (m_selectedRow < 0 || m_selectedRow >= m_rows.size())
        return;
    const int position = m_rows.at(m_selectedRow);
    EpgProgramme programme;
    if (selectedProgramme(&programme) && isCatchup(m_selectedRow, programme))
        Q_EMIT catchupChosen(position, programme);
    else
        Q_EMIT channelChosen(position);
}

// Paints the rows first, then the header, then the line at the present time, which has to cross
// both. Looking up the programmes here is also what gets the blocks in view loaded.
void GuideGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    const QPalette& pal = palette();
    painter.fillRect(area, pal.color(QPalette::Base));
    const QFontMetrics metrics(font());
    const qint64 now = m_epg ? m_epg->now() : QDateTime::currentSecsSinceEpoch();
    const qint64 from = timeAt(m_nameWidth);
    const qint64 to = timeAt(area.width()) + 1;
    const int first = verticalScrollBar()->value();
    // One row more than fits, for the part of a row at the bottom.
    const int last = qMin(m_rows.size(), first + visibleRowCount() + 1);
    const QRect cells(m_nameWidth, m_headerHeight, area.width() - m_nameWidth, area.height() - m_headerHeight);
    QColor lines = pal.color(QPalette::Text);
    lines.setAlphaF(0.25);
    QColor past = pal.color(QPalette::AlternateBase);

    for (int row = first; row < last; ++row) {
        const int y = m_headerHeight + (row - first) * m_rowHeight;
        const ProgramListItem& channel = m_channels.at(m_rows.at(row));
        const QRect nameRect(0, y, m_nameWidth, m_rowHeight);
        const bool rowSelected = row == m_selectedRow;
        painter.fillRect(nameRect, pal.color(rowSelected ? QPalette::Mid : QPalette::Button));
        painter.setPen(pal.color(QPalette::ButtonText));
        painter.drawText(nameRect.adjusted(6, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(channel.name, Qt::ElideRight, m_nameWidth - 10));

        painter.save();
        // Keeps cells that begin before the left edge from covering the channel names.
        painter.setClipRect(cells);
        for (const EpgProgramme& p : programmesOf(row, from, to)) {
            // A programme that began earlier starts one pixel left of the cells. Its border line
            // is clipped away there, and its title begins at the visible edge instead of out of
            // view.
            const int x0 = qMax(xOf(p.start), m_nameWidth - 1);
            const int x1 = qMin(xOf(p.stop), area.width() + 1);
            const QRect cell(x0, y, x1 - x0, m_rowHeight);
            const bool selected = rowSelected && p.start <= m_selectedTime && m_selectedTime < p.stop;
            const bool catchup = isCatchup(row, p);
            if (selected)
                painter.fillRect(cell, pal.color(QPalette::Highlight));
            else if (p.stop <= now)
                painter.fillRect(cell, past);
            painter.setPen(lines);
            painter.drawLine(cell.topLeft(), cell.bottomLeft());
            painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
            // A programme the channel's archive still holds is marked.
            const QString title = catchup ? QStringLiteral("\u21BA ") + p.title : p.title;
            const QRect text = cell.adjusted(5, 0, -3, 0);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(title, Qt::ElideRight, text.width()));
        }
        painter.restore();
        painter.setPen(lines);
        painter.drawLine(0, y + m_rowHeight - 1, area.width(), y + m_rowHeight - 1);
    }

    // The hours and half hours across the top.
    const QRect header(0, 0, area.width(), m_headerHeight);
    painter.fillRect(header, pal.color(QPalette::Window));
    painter.save();
    // The first tick may lie left of the cells; its label must not run into the corner with the
    // date.
    painter.setClipRect(QRect(m_nameWidth, 0, area.width() - m_nameWidth, m_headerHeight));
    painter.setPen(pal.color(QPalette::WindowText));
    // Rounded down to the half hour, so with 18:10 at the left edge the 18:00 label is still drawn
    // where it reaches into view.
    for (qint64 tick = (from / 1800) * 1800; tick < to; tick += 1800) {
        const int x = xOf(tick);
        painter.drawLine(x, m_headerHeight - 5, x, m_headerHeight - 1);
        painter.drawText(QRect(x + 3, 0, m_pixelsPerHour / 2 - 4, m_headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QDateTime::fromSecsSinceEpoch(tick).toString(QStringLiteral("HH:mm")));
    }
    painter.restore();
    // The corner gives the day at the left edge, which changes when scrolling passes midnight.
    painter.drawText(QRect(6, 0, m_nameWidth - 8, m_headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QDateTime::fromSecsSinceEpoch(from).toString(QStringLiteral("ddd d MMM")));

    const int nowX = xOf(now);
    if (nowX >= m_nameWidth && nowX < area.width()) {
        painter.setPen(QPen(QColor(220, 40, 40), 2));
        painter.drawLine(nowX, 0, nowX, area.height());
    }
}

void GuideGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void GuideGrid::scrollContentsBy(int, int)
{
    // The names stay put sideways, the header stays on top and the vertical bar counts rows, so
    // the picture is drawn again instead of being shifted.
    viewport()->update();
}

void GuideGrid::keyPressEvent(QKeyEvent* event)
{
    EpgProgramme current;
    const bool known = selectedProgramme(&current);
    switch (event->key()) {
    case Qt::Key_Up: selectRow(m_selectedRow - 1); break;
    case Qt::Key_Down: selectRow(m_selectedRow + 1); break;
    case Qt::Key_PageUp: selectRow(m_selectedRow - visibleRowCount()); break;
    case Qt::Key_PageDown: selectRow(m_selectedRow + visibleRowCount()); break;
    // Left and right go from programme to programme (half hours where the
    // guide has none).
    case Qt::Key_Left: selectTime(known ? current.start - 1 : m_selectedTime - 1800); break;
    case Qt::Key_Right: selectTime(known ? current.stop : m_selectedTime + 1800); break;
    case Qt::Key_Home: {
        const qint64 now = m_epg ? m_epg->now() : QDateTime::currentSecsSinceEpoch();
        scrollToNow();
        selectTime(now);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: activate(); break;
    // Returns before the accept below, so that keys not used here can go on to the window.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void GuideGrid::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // Across with a sideways wheel or Shift, down the channels otherwise.
    if (delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier)) {
        // A wheel notch is 120 units. One notch moves half an hour sideways or three channels
        // down; turning away from the user goes back or up.
        const int steps = (delta.x() != 0 ? delta.x() : delta.y()) / 120;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps * m_pixelsPerHour / 2);
    } else {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y() / 120 * 3);
    }
    event->accept();
}

void GuideGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    if (pos.y() < m_headerHeight || m_rows.isEmpty()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int row = verticalScrollBar()->value() + (pos.y() - m_headerHeight) / m_rowHeight;
    if (row >= m_rows.size())
        return;
    // Set directly instead of through selectRow and selectTime, which may scroll: the cells stay
    // under the pointer for a double click. A press on a name changes the row and keeps the time.
    m_selectedRow = row;
    if (pos.x() >= m_nameWidth)
        m_selectedTime = timeAt(pos.x());
    viewport()->update();
    Q_EMIT selectionChanged();
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so the selection
// is brought up to date before activate uses it.
void GuideGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
    if (event->pos().y() >= m_headerHeight)
        activate();
}
