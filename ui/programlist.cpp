/*
 * Shows the program groups as a tree and turns clicks, keys, the menu, drops and edits into list
 * changes and signals. m_lists holds the entries and their files, and m_model presents them: after
 * a change made in m_lists the group is refreshed, while deleting, clearing and renaming go
 * through the model. The delegate paints the rows and hands a finished edit back to the list.
 * Guide titles come later than the first paint: rows without one are gathered, asked for together,
 * and painted again when the service reports.
 */
#include "programlist.h"

#include "coreplayer_address.h"
#include "configfile.h"
#include "epgservice.h"
#include "guidetext.h"
#include "controlhelper.h"
#include "coreplayer.h"
#include "logging.h"
#include "providerapi.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <utility>

// Edits an entry's name and address in one line. The list decides whether
// the text is taken (itemEditFinished) when Return, Enter or Tab is pressed
// or the focus moves elsewhere in the window; a text it refuses keeps the
// editor open. Focus lost to another window or a popup ends nothing, and
// Escape closes the editor without a change.
class ProgramListDelegate : public QStyledItemDelegate
{
public:
    explicit ProgramListDelegate(ProgramList* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // For a row that is no list entry this is null, and the view then opens no editor.
        return m_list->createRenameEditor(parent, index);
    }
    // Channels show their number right-aligned at the end of the row: a
    // column of numbers beside the names, which are cut short before it.
    // With a guide, a channel also shows the title on now after its name
    // and a thin bar under it, as far across as the programme has run.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant number = index.data(ProgramListModel::NumberRole);
        // This lookup may also queue a request: a row with nothing cached is painted without a
        // title now and again when the answer is in.
        const EpgStore::NowNext* guide = m_list->guideFor(index);
        if (!number.isValid() && !(guide && guide->hasNow)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        const int margin = opt.fontMetrics.horizontalAdvance(QLatin1Char(' '));
        const bool selected = opt.state & QStyle::State_Selected;
        QColor dim = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (!selected)
            dim.setAlphaF(0.65);

        QStyleOptionViewItem name(opt);
        QRect numberRect;
        if (number.isValid()) {
            const QString text = QString::number(number.toInt());
            // The digits with a margin on each side. With the row's right edge at 299 and a width
            // of 40, the name ends at 259 and the number has 260 to 299.
            const int width = opt.fontMetrics.horizontalAdvance(text) + 2 * margin;
            name.rect.setRight(opt.rect.right() - width);
            numberRect = opt.rect;
            numberRect.setLeft(name.rect.right() + 1);
        }
        QRect titleRect;
        int textLeft = 0;
        if (guide && guide->hasNow) {
            // The name keeps at least half the room; the title the rest.
            const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &name, opt.widget);
            // A short name takes just its own width. A long one may take all but about 24
            // characters' width, or half the room if that is more. With characters 7 wide, 24 of
            // them need 168: of 600 the name gets up to 432, of 300 it gets up to 150.
            const int nameWidth = qMin(opt.fontMetrics.horizontalAdvance(name.text) + 2 * margin,
                                       qMax(text.width() / 2, text.width() - opt.fontMetrics.averageCharWidth() * 24));
            // Cut here and not by the style, which knows nothing of the title and would let the
            // name run into it. The margin taken off leaves a gap between the two.
            name.text = opt.fontMetrics.elidedText(name.text, Qt::ElideRight, nameWidth - margin);
            textLeft = text.left();
            titleRect = QRect(text.left() + nameWidth, text.top(), text.width() - nameWidth, text.height());
        }
        // Drawn before the title, because this also paints the row's background, and the title
        // lies within the name's rectangle.
        style->drawControl(QStyle::CE_ItemViewItem, &name, painter, opt.widget);
        if (numberRect.isValid()) {
            // The name's rectangle stops short of this column, so the column needs a background of
            // its own to carry the selection across the whole row. Text, icon and focus frame are
            // taken out, as they belong to the name.
            QStyleOptionViewItem column(opt);
            column.rect = numberRect;
            column.text.clear();
            column.icon = QIcon();
            column.features &= ~QStyleOptionViewItem::HasDecoration;
            column.state &= ~QStyle::State_HasFocus;
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &column, painter, opt.widget);
            painter->save();
            painter->setFont(opt.font);
            painter->setPen(dim);
            painter->drawText(numberRect.adjusted(0, 0, -margin, 0), Qt::AlignRight | Qt::AlignVCenter,
                              QString::number(number.toInt()));
            painter->restore();
        }
        if (titleRect.isValid()) {
            painter->save();
            painter->setFont(opt.font);
            painter->setPen(dim);
            painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                              opt.fontMetrics.elidedText(guide->now.title, Qt::ElideRight, titleRect.width()));
            // The bar runs under the name and the title, at the row's foot.
            const int height = qMax(2, opt.rect.height() / 12);
            // Both corners belong to the rectangle. In a row 36 high with its bottom at 35, height
            // is 3 and the bar covers 32 to 34, leaving one pixel free below. Low rows still get a
            // bar of 2.
            const QRect track(QPoint(textLeft, opt.rect.bottom() - height), QPoint(titleRect.right(), opt.rect.bottom() - 1));
            QColor trackColor = dim;
            trackColor.setAlphaF(0.2);
            painter->fillRect(track, trackColor);
            QRect done = track;
            // A track 200 wide with a progress of 0.25 is filled for 50.
            done.setWidth(int(track.width() * GuideText::progress(guide->now, m_list->guideNow())));
            // In the text's own colour: the skins' highlight can be as grey as the track.
            painter->fillRect(done, opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
            painter->restore();
        }
    }

    // The tooltip adds the programme on now and next, with their times.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // The guide is looked up for tooltips alone, so other help events queue no request.
        const EpgStore::NowNext* guide = event->type() == QEvent::ToolTip ? m_list->guideFor(index) : nullptr;
        const QString lines = guide ? GuideText::nowNextLines(*guide) : QString();
        // With nothing to add, the usual tooltip is shown.
        if (lines.isEmpty())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString() + QLatin1Char('\n') + lines,
                           view);
        return true;
    }

    // The text is set once, when the editor is made; nothing is written
    // back except through the list.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                // The key ends here whether or not the text was taken. Passed on, it would make
                // the base class commit and close the editor, and Tab would move to another item.
                m_list->itemEditFinished();
                return true;
            default:
                break;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                m_list->itemEditFinished();
            // The base class is left out, as it would close the editor on its own and a refused
            // text could not stay open. False still lets the line edit handle the event.
            return false;
        }
        // Escape gets here, and the base class closes the editor for it.
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    ProgramList* m_list;
};

namespace {

// A menu text shows "&" as it is.
QString menuLabel(QString text)
{
    // Line breaks would split the label, so they go; "R&B" becomes "R&&B", which the menu draws as
    // "R&B".
    text.remove(QLatin1Char('\n'));
    text.remove(QLatin1Char('\r'));
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// An empty dataFolder stands for the user's own data folder. The model is built on m_lists, so the
// lists have to exist before it.
ProgramList::ProgramList(QWidget* mainWindow, const QString& dataFolder)
    : QTreeView(mainWindow)
    , m_lists(dataFolder.isEmpty() ? defaultDataFolder() : dataFolder)
    , m_model(new ProgramListModel(m_lists, this))
    , m_menu(this)
{
    setObjectName(QStringLiteral("ProgramList"));
    setHeaderHidden(true);
    // Every row has the height of the first: the view need not measure
    // tens of thousands of channels.
    setUniformRowHeights(true);
    setSelectionMode(ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // Only the edit key opens an editor from the view itself: a double click plays the entry.
    setEditTriggers(EditKeyPressed);
    setAnimated(true);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setItemDelegate(new ProgramListDelegate(this));
    setModel(m_model);
    connect(m_model, &ProgramListModel::logoWanted, this, &ProgramList::logoWanted);
    connect(this, &QAbstractItemView::doubleClicked, this, &ProgramList::onItemClicked);

    m_deleteAction = new QAction(this);
    m_renameAction = new QAction(this);
    m_clearAction = new QAction(this);
    m_guideAction = new QAction(this);
    connect(m_guideAction, &QAction::triggered, this, &ProgramList::guideRequested);
    connect(m_deleteAction, &QAction::triggered, this, &ProgramList::deleteTreeItem);
    connect(m_renameAction, &QAction::triggered, this, &ProgramList::renameTreeItem);
    connect(m_clearAction, &QAction::triggered, this, &ProgramList::clearTreeItemGroup);
    // One action serves all accounts: the context menu puts the id of the account in its data
    // before it is shown.
    m_refreshAccountAction = new QAction(this);
    connect(m_refreshAccountAction, &QAction::triggered, this,
            [this] { Q_EMIT accountRefreshRequested(m_refreshAccountAction->data().toString()); });
    m_recordAction = new QAction(this);
    connect(m_recordAction, &QAction::triggered, this, [] {
        QString result;
        ControlHelper::helperToggleRecording(result);
    });

    // With an interval of 0 the timer fires once control is back in the event loop, which is after
    // the rows have been painted.
    m_guideAskTimer.setSingleShot(true);
    m_guideAskTimer.setInterval(0);
    connect(&m_guideAskTimer, &QTimer::timeout, this, &ProgramList::askForGuide);
    // The bars move on as the programmes run.
    m_guideTickTimer.setInterval(30000);
    // The rows are drawn on the viewport; updating the view itself would not repaint them.
    connect(&m_guideTickTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));

    // Last, as filling the groups needs the model in place.
    initProgramList();
}

void ProgramList::setEpgService(EpgService* service)
{
    // Without this a service that was replaced would go on repainting the view.
    if (m_epg)
        disconnect(m_epg, nullptr, this, nullptr);
    m_epg = service;
    // Keys gathered for the old service are not asked of the new one.
    m_guideWanted.clear();
    if (service) {
        connect(service, &EpgService::nowNextChanged, viewport(), qOverload<>(&QWidget::update));
        connect(service, &EpgService::reloaded, viewport(), qOverload<>(&QWidget::update));
        m_guideTickTimer.start();
    } else {
        m_guideTickTimer.stop();
    }
    viewport()->update();
}

// Null means no service, a row without a guide key, or nothing cached yet. Only the last of these
// leads to a request. Called while painting, it must stay quick and never wait for an answer.
const EpgStore::NowNext* ProgramList::guideFor(const QModelIndex& index) const
{
    if (!m_epg)
        return nullptr;
    const QString key = index.data(ProgramListModel::GuideKeyRole).toString();
    if (key.isEmpty())
        return nullptr;
    const EpgStore::NowNext* held = m_epg->cachedNowNext(key);
    if (!held) {
        // Collected while a screen of rows paints, asked for in one request.
        m_guideWanted.append(key);
        // The first missing row starts the timer and the others join its request. Starting it
        // again for each row would only put it off.
        if (!m_guideAskTimer.isActive())
            m_guideAskTimer.start();
    }
    return held;
}

// Without a service the time is 0.
qint64 ProgramList::guideNow() const
{
    return m_epg ? m_epg->now() : 0;
}

void ProgramList::askForGuide()
{
    // The list is emptied before the request goes out, so keys added from then on start a new
    // batch.
    const QStringList keys = std::exchange(m_guideWanted, {});
    if (m_epg && !keys.isEmpty())
        m_epg->requestNowNext(keys);
}

ProgramList::~ProgramList()
{
    // The model reads the lists, which go before the view's children do.
    setModel(nullptr);
    delete m_model;
}

QString ProgramList::defaultDataFolder()
{
    return ConfigFile::userBasePath() + QDir::separator() + QStringLiteral("data");
}

// Each list is read from its file before its group is refreshed, since the refresh shows what
// m_lists holds at that moment.
void ProgramList::initProgramList()
{
    m_lists.loadLocalFilesListFile();
    refreshLocalFilesGroup();
    m_lists.loadDiskImagesListFile();
    refreshDiskImagesGroup();
    m_lists.loadHistoryListFile();
    refreshHistoryGroup();
    m_lists.loadIPTVChannelListLocalFile();
    refreshIPTVGroup();
    m_lists.loadFavoriteListFile();
    refreshFavoriteGroup();
}

void ProgramList::refreshGroup(Group group, bool expand)
{
    m_model->refresh(group);
    if (expand)
        this->expand(groupIndex(group));
    // The refresh may have brought new sub-groups, which have to be opened as the filter asks.
    // True is passed because the filter was on before; the folders remembered for its end are left
    // as they are.
    if (group == ProgramListModel::Iptv && m_model->isFiltering())
        expandForFilter(true);
    // Sent last, so that a receiver finds the model already up to date.
    if (group == ProgramListModel::Iptv)
        Q_EMIT iptvChannelsChanged();
}

void ProgramList::appendFavoriteProgram(const ProgramListItem& item)
{
    appendFavoritePrograms({item});
}

void ProgramList::appendFavoritePrograms(const QList<ProgramListItem>& items)
{
    m_lists.appendFavoritePrograms(items);
    refreshFavoriteGroup();
}

bool ProgramList::toggleFavoriteProgram(const ProgramListItem& item)
{
    bool added = false;
    m_lists.changeList(ProgramListFiles::FavoriteList, [&](QList<ProgramListItem>& favorites) {
        // Entries are matched by address alone, whatever their name. The size tells whether one
        // was there: of five favourites with two of this address three remain, nothing is added
        // and the result is false. If the size is unchanged, the item was no favourite and is
        // appended.
        const int before = favorites.size();
        favorites.erase(std::remove_if(favorites.begin(), favorites.end(),
                                       [&](const ProgramListItem& entry) { return entry.url == item.url; }),
                        favorites.end());
        if (favorites.size() == before) {
            favorites.append(item);
            added = true;
        }
        return true;
    });
    refreshFavoriteGroup();
    return added;
}

void ProgramList::appendHistoryProgram(const ProgramListItem& item)
{
    // An entry already in the history is not added: then nothing moves
    // (unless another player changed the history meanwhile).
    const QList<ProgramListItem> before = m_lists.history();
    // The earlier history has to be a copy taken before this call, or there would be nothing to
    // compare with. QList shares its data, so the copy costs little.
    m_lists.appendHistoryProgram(item);
    if (m_lists.history() != before)
        refreshHistoryGroup();
}

void ProgramList::appendLocalPlayableFiles(const QList<ProgramListItem>& items)
{
    m_lists.appendLocalPlayableFiles(items);
    refreshLocalFilesGroup();
}

void ProgramList::appendDiskImageFiles(const QList<ProgramListItem>& items)
{
    m_lists.appendDiskImageFiles(items);
    refreshDiskImagesGroup();
}

bool ProgramList::loadIPTVChannelListFile(const QString& path)
{
    // A file that could not be loaded leaves the group as it is shown.
    if (!m_lists.loadIPTVChannelListFile(path))
        return false;
    refreshIPTVGroup();
    return true;
}

void ProgramList::replaceIPTVChannels(const QList<ProgramListItem>& channels, const QMap<QString, QString>& attributes)
{
    // The lists in memory change first, so the refresh below can show the new channels without
    // waiting for the file.
    m_lists.setIptvChannels(channels, attributes);
    // Written off the window's thread: the next change waits for it.
    m_lists.writeIptvInBackground();
    refreshIPTVGroup();
}

bool ProgramList::updateIPTVChannelFile()
{
    return m_lists.updateIPTVChannelFile();
}

bool ProgramList::getDefaultPlayProgram(ProgramListItem& out) const
{
    return m_lists.getDefaultPlayProgram(out);
}

void ProgramList::setLogo(const QString& logoUrl, const QPixmap& pixmap)
{
    m_model->setLogo(logoUrl, pixmap);
}

// ---- filtering ----

void ProgramList::filterItems(const QString& text)
{
    const bool wasFiltering = m_model->isFiltering();
    // What is open is noted only on the step from no filter to a filter. Typing "n" and then "ne"
    // must not note it again, as by then the filter has opened folders itself.
    if (!wasFiltering && !text.isEmpty()) {
        m_openBeforeFilter.clear();
        m_accountsOpenBeforeFilter.clear();
        for (int node = 0; node < m_model->accountTree().nodes().size(); ++node) {
            if (m_model->accountTree().isPlayable(node))
                continue;
            const QModelIndex index = m_model->indexOfAccountNode(node);
            // Kept as a path and looked up again later, since an index does not outlast a change
            // of the model.
            if (index.isValid() && isExpanded(index))
                m_accountsOpenBeforeFilter.append(m_model->accountTree().path(node));
        }
        const QModelIndex iptv = groupIndex(ProgramListModel::Iptv);
        const int rows = m_model->rowCount(iptv);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex subGroup = m_model->index(row, 0, iptv);
            // Sub-groups come first under this group, so the first row of another kind ends them.
            if (m_model->kind(subGroup) != ProgramListModel::SubGroupNode)
                break;
            if (isExpanded(subGroup))
                m_openBeforeFilter.insert(subGroup.data().toString());
        }
    }
    // Only now, after the open folders were noted: the filter changes which rows there are.
    m_model->setFilter(text);
    expandForFilter(wasFiltering);
}

void ProgramList::expandForFilter(bool wasFiltering)
{
    const bool filtering = m_model->isFiltering();
    // No filter now and none before: what the user opened or closed stays untouched.
    if (!filtering && !wasFiltering)
        return;
    // After the model's change the view lays itself out anew once, later:
    // opening and closing rows until then only marks them.
    const QModelIndex iptv = groupIndex(ProgramListModel::Iptv);
    const int rows = m_model->rowCount(iptv);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex subGroup = m_model->index(row, 0, iptv);
        if (m_model->kind(subGroup) != ProgramListModel::SubGroupNode)
            break;
        // Remembered by name, because a sub-group's row number differs between the filtered and
        // the full list.
        setExpanded(subGroup, filtering || m_openBeforeFilter.contains(subGroup.data().toString()));
    }
    // The accounts' folders that hold something found open, down to the
    // series; without a filter those open before are open again.
    const ProviderTree& tree = m_model->accountTree();
    for (int node = 0; node < tree.nodes().size(); ++node) {
        // Playable nodes have nothing below them, and a series stays as it is, so a match does not
        // unfold all its episodes.
        if (tree.isPlayable(node) || tree.node(node).type == ProviderTree::Series)
            continue;
        const QModelIndex index = m_model->indexOfAccountNode(node);
        // Without a filter this closes the folders, including those the filter opened; the ones
        // noted before are opened again below.
        if (index.isValid())
            setExpanded(index, filtering && !tree.node(node).shown.isEmpty());
    }
    if (!filtering) {
        m_openBeforeFilter.clear();
        // The list is emptied as it is read, so the next filter starts with a new one.
        for (const QStringList& path : std::exchange(m_accountsOpenBeforeFilter, {}))
            setExpanded(m_model->indexOfAccountNode(tree.nodeAt(path)), true);
    }
}

// ---- playing and keys ----

void ProgramList::onItemClicked(const QModelIndex& index)
{
    const ProgramListModel::Kind kind = m_model->kind(index);
    // Reached by double click and by Return. Groups and folders are not played, and only the first
    // column counts.
    if (index.column() != 0 || (kind != ProgramListModel::EntryNode && kind != ProgramListModel::AccountEntryNode))
        return;
    const QString url = index.data(ProgramListModel::UrlRole).toString();
    if (url.isEmpty())
        return;
    Group group;
    int position;
    // The place in the list is announced before playing is asked for, so a receiver knows it by
    // the time playback starts.
    if (m_model->entryAt(index, &group, &position))
        Q_EMIT entryChosen(group, position);
    Q_EMIT stopStartPlaySignal(index.data().toString(), url);
}

bool ProgramList::event(QEvent* event)
{
    // Keys typed into the list are the list's: the window's shortcuts do
    // not see them while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        // An accepted ShortcutOverride makes Qt deliver the key as an ordinary key press, here to
        // keyPressEvent().
        event->accept();
        return true;
    }
    return QTreeView::event(event);
}

void ProgramList::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Return plays an entry, and opens or closes anything that has rows below it. While an editor
    // is open the key is not taken here.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && state() != EditingState) {
        const QModelIndex current = currentIndex();
        const ProgramListModel::Kind kind = m_model->kind(current);
        if (kind == ProgramListModel::EntryNode || kind == ProgramListModel::AccountEntryNode)
            onItemClicked(current);
        else if (current.isValid())
            setExpanded(current, !isExpanded(current));
        event->accept();
        return;
    }
    // Arrows, pages, Home/End and typing to jump are the view's; whatever
    // it leaves alone goes no further either.
    QTreeView::keyPressEvent(event);
    event->accept();
}

// ---- context menu ----

void ProgramList::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is reused, so the actions of the last time are taken out first. removeAction() does
    // not delete them; they belong to the view.
    for (QAction* action :
         {m_deleteAction, m_renameAction, m_clearAction, m_guideAction, m_recordAction, m_refreshAccountAction})
        m_menu.removeAction(action);
    const QModelIndex index = indexAt(event->pos());
    const QString label = menuLabel(index.data().toString());
    const ProgramListModel::Kind kind = m_model->kind(index);
    const QString accountId = m_model->accountIdOf(index);
    // Below the last row the index is invalid and the label empty. Sub-groups and account folders
    // do not count as items here.
    const bool onItem = !label.isEmpty() && (kind == ProgramListModel::EntryNode || kind == ProgramListModel::GroupNode);
    CorePlayer* player = ControlHelper::corePlayer;
    CorePlayer::Status status;
    const bool recording = player && player->isRecording();
    // status() also returns false while the player is busy opening or seeking. Recording is asked
    // separately, so it can be stopped even then.
    const bool playing = player && player->status(status) && status.open;
    // With nothing to offer the event is ignored and goes on to the parent widget.
    if (!onItem && !recording && !playing && accountId.isEmpty()) {
        event->ignore();
        return;
    }
    if (recording || playing) {
        m_recordAction->setText(recording ? tr("Stop recording") : tr("Record what plays"));
        m_menu.addAction(m_recordAction);
    }
    // This empty branch keeps rows that are no items away from the last one, which can then only
    // mean a group.
    if (!onItem) {
    } else if (kind == ProgramListModel::EntryNode) {
        m_deleteAction->setText(tr("Delete %1").arg(label));
        m_renameAction->setText(tr("Rename %1").arg(label));
        m_menu.addAction(m_deleteAction);
        m_menu.addAction(m_renameAction);
    } else {
        m_clearAction->setText(tr("Clear %1").arg(label));
        // DLNA has no list to clear.
        m_clearAction->setEnabled(m_model->list(Group(index.row())) != nullptr);
        m_menu.addAction(m_clearAction);
    }
    if (!accountId.isEmpty()) {
        const QString name = menuLabel(m_model->accountTree().views().at(m_model->accountTree().accountPosition(accountId)).name);
        m_refreshAccountAction->setText(tr("Refresh account %1").arg(name));
        m_refreshAccountAction->setData(accountId);
        m_menu.addAction(m_refreshAccountAction);
    }
    if (m_model->groupOf(index) == ProgramListModel::Iptv || kind == ProgramListModel::AccountEntryNode) {
        m_guideAction->setText(tr("Programme guide"));
        m_menu.addAction(m_guideAction);
    }
    // Set before exec(), which returns only when the menu has closed: the actions are triggered
    // meanwhile and read this index.
    m_contextIndex = index;
    m_menu.exec(event->globalPos());
    event->accept();
}

void ProgramList::deleteTreeItem()
{
    Group group;
    int position;
    if (!m_model->entryAt(m_contextIndex, &group, &position))
        return;
    // A copy, since removing the entry changes the list it stands in.
    const ProgramListItem item = m_model->list(group)->at(position);
    // The address is masked, so that a login in it does not reach the log.
    qCDebug(lcList) << Q_FUNC_INFO << "remove " << item.name << "," << CorePlayerAddress::masked(item.url);
    m_model->removeEntries(group, item.name, item.url);
    // The group stays open, so the user sees the remaining entries.
    expand(groupIndex(group));
}

void ProgramList::clearTreeItemGroup()
{
    // Clearing works on whole groups; for any other row the row number would not name a group.
    if (m_model->kind(m_contextIndex) != ProgramListModel::GroupNode)
        return;
    m_model->clearGroup(Group(m_contextIndex.row()));
}

void ProgramList::renameTreeItem()
{
    if (m_model->kind(m_contextIndex) != ProgramListModel::EntryNode)
        return;
    setCurrentIndex(m_contextIndex);
    // Opens the editor by way of the delegate, which calls createRenameEditor().
    edit(m_contextIndex);
}

QWidget* ProgramList::createRenameEditor(QWidget* parent, const QModelIndex& index)
{
    Group group;
    int position;
    if (!m_model->entryAt(index, &group, &position))
        return nullptr;
    const ProgramListItem& item = m_model->list(group)->at(position);
    auto* editor = new QLineEdit(parent);
    // Escaped so that a comma in the name is not taken for the one between name and address:
    // splitFields() has to find two fields again.
    const QString name = ProgramListFiles::escapeField(item.name);
    // A login in the address stays hidden; left as shown, it is kept.
    editor->setText(name + QLatin1Char(',') + ProgramListFiles::escapeField(ProviderApi::maskedAddress(item.url)));
    // The view selects the whole text once the editor is set up: the name
    // alone is selected after that.
    QTimer::singleShot(0, editor, [editor, name] { editor->setSelection(0, name.size()); });
    // Kept with the index for itemEditFinished(), which gets neither from the delegate.
    m_renameEditor = editor;
    m_editedIndex = index;
    return editor;
}

void ProgramList::itemEditFinished()
{
    QLineEdit* editor = m_renameEditor;
    // Nothing is being edited, or this edit is already being closed.
    if (!editor)
        return;
    const QStringList fields = ProgramListFiles::splitFields(editor->text());
    Group group;
    int position;
    // A text that is not exactly a name and an address is refused, and the editor stays open with
    // it.
    if (fields.size() != 2 || !m_model->entryAt(m_editedIndex, &group, &position))
        return;
    // Cleared before closing: the editor loses the focus as it closes, which calls this method
    // again, and that call must find nothing to do.
    m_renameEditor = nullptr;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    // A copy, as renaming changes the list. If the address still reads as it was shown, masked,
    // the real one is kept: changing only "News" to "News 2" does not write the mask over the
    // login.
    const QString url = m_model->list(group)->at(position).url;
    m_model->renameEntries(group, position, fields.at(0),
                           fields.at(1) == ProviderApi::maskedAddress(url) ? url : fields.at(1));
}

// ---- copying into the favourites ----

bool ProgramList::isFavoriteDrop(const QDropEvent* event) const
{
    // Only the favourites' heading takes a drop, not the entries below it. Moving and dropping
    // share this test, so what the pointer shows is what the drop does.
    return event->mimeData()->hasFormat(ProgramListModel::MimeType)
        && indexAt(event->pos()) == groupIndex(ProgramListModel::Favorite);
}

void ProgramList::dragEnterEvent(QDragEnterEvent* event)
{
    // Anything but entries of this list (files, say) is the window's.
    if (!event->mimeData()->hasFormat(ProgramListModel::MimeType)) {
        event->ignore();
        return;
    }
    // The base class's handler is not called, so the dragging state it would set is set here.
    setState(DraggingState);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ProgramList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(ProgramListModel::MimeType)) {
        event->ignore();
        return;
    }
    const int margin = autoScrollMargin();
    const int y = event->pos().y();
    // Scrolling at the edges is also done here in place of the base class. With a margin of 16 and
    // a viewport 400 high it starts above 16 and below 384.
    if (hasAutoScroll() && (y < margin || y > viewport()->height() - margin))
        startAutoScroll();
    if (isFavoriteDrop(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        // Refused for this spot only: further moves still arrive, and the heading can accept them.
        event->ignore();
    }
}

void ProgramList::dropEvent(QDropEvent* event)
{
    // The state and the scrolling are ended by hand, and before the test, so that a refused drop
    // leaves neither behind.
    stopAutoScroll();
    setState(NoState);
    if (!isFavoriteDrop(event)) {
        event->ignore();
        return;
    }
    // All of them at once, each copied: the favourites have no limit.
    appendFavoritePrograms(ProgramListModel::entriesFromMimeData(event->mimeData()));
    // Reported as a copy, so the view the drag started from does not remove its rows.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
