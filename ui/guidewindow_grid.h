#pragma once

#include "epgservice.h"
#include "programlist_item.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>

// The guide's grid: a channel per row, time across, a line at the present
// time. Only the rows and the hours that show are laid out and painted;
// their programmes are asked of the guide a block of hours at a time, one
// request per block for all the rows that show.
//
// One programme is selected (a row and a time within it); the keys, the
// wheel and the mouse move it. Return or a double click chooses it.
class GuideGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    // The hours asked for at once.
    static constexpr qint64 kBlockSeconds = 4 * 3600;

    explicit GuideGrid(QWidget* parent = nullptr);

    void setEpgService(EpgService* service);
    // channels: the IPTV list; rows: the places in it shown, in order.
    void setChannels(const QList<ProgramListItem>& channels, const QVector<int>& rows);
    const QVector<int>& rows() const { return m_rows; }

    // The row selected (an index into rows()), -1 when none.
    int selectedRow() const { return m_selectedRow; }
    // The programme selected; false when its row holds none at that time
    // (or it is not known yet).
    bool selectedProgramme(EpgProgramme* programme) const;
    void selectRow(int row);
    // Selects the programme at that time on the row selected, scrolled into view.
    void selectTime(qint64 secs);
    // Scrolls so that the present time stands near the left.
    void scrollToNow();

    // Where a time is across the grid, in viewport pixels.
    int xOf(qint64 secs) const;
    // The time at a viewport x (inside the programme area).
    qint64 timeAt(int x) const;
    int rowHeight() const { return m_rowHeight; }
    int nameWidth() const { return m_nameWidth; }
    int headerHeight() const { return m_headerHeight; }
    // The first time the grid shows, and how far it reaches.
    qint64 origin() const { return m_origin; }

Q_SIGNALS:
    void selectionChanged();
    // Return or a double click on a channel's programme: play the channel
    // (position in the IPTV list).
    void channelChosen(int position);
    // The same on a past programme of a channel with an archive.
    void catchupChosen(int position, const EpgProgramme& programme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QString keyOfRow(int row) const;
    // The programmes held for a row that overlap [from, to), each once; the
    // blocks not held are noted to be asked for.
    QList<EpgProgramme> programmesOf(int row, qint64 from, qint64 to) const;
    const EpgProgramme* programmeAt(const QList<EpgProgramme>& list, qint64 secs) const;
    bool programmeAt(int row, qint64 secs, EpgProgramme* out) const;
    void askForMissing();
    void onProgrammes(int request, const EpgService::ProgrammeMap& programmes);
    void forgetProgrammes();
    void updateScrollBars();
    int visibleRowCount() const;
    void ensureSelectionVisible();
    void activate();
    bool isCatchup(int row, const EpgProgramme& programme) const;

    QPointer<EpgService> m_epg;
    QList<ProgramListItem> m_channels;
    QVector<int> m_rows;
    mutable QHash<int, QString> m_keys; // list position -> guide key

    // "key/block" -> the programmes of that block (empty: none).
    QHash<QString, QList<EpgProgramme>> m_held;
    // Blocks asked for: request number -> (block, keys).
    QHash<int, QPair<qint64, QStringList>> m_asked;
    QSet<QString> m_askedKeys;
    mutable QHash<qint64, QStringList> m_missing;
    mutable QTimer m_askTimer;
    QTimer m_clockTimer;

    qint64 m_origin = 0;
    qint64 m_span = 0;
    int m_pixelsPerHour = 240;
    int m_rowHeight = 32;
    int m_nameWidth = 180;
    int m_headerHeight = 24;
    int m_selectedRow = -1;
    qint64 m_selectedTime = 0;
};
