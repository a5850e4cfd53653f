/*
 * Shows the saved program lists and the accounts' trees to Qt views as one tree with a single
 * column. Rows hold no entries of their own: vectors of shown positions map them to places in the
 * lists that ProgramListFiles keeps, and the structure methods, data() and entryAt() all go
 * through these vectors. So a change to a list has to be followed by refresh(), which rebuilds the
 * vectors of that group, while setFilter() recomputes them and moves the views' saved indexes
 * along. Edits run through ProgramListFiles::changeList(), which may read the list again first.
 * Pictures are asked for with the logoWanted signal and come back through setLogo().
 */
#include "programlist_model.h"

#include "epgchannelkey.h"
#include "providerapi.h"

#include <QDataStream>
#include <QMimeData>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <utility>

// A row's internal id names its parent: 0 for the six groups, 1 + group for
// rows directly under a group, 1 + GroupCount + sub-group for channels under
// an IPTV sub-group, and kAccountBit + node for rows under a node of the
// accounts' tree. The accounts themselves are top rows after the groups.
namespace {

constexpr quintptr kTopId = 0;
// isAccountId() tests nothing but this bit, so it has to lie above all the group and sub-group
// ids.
constexpr quintptr kAccountBit = ProgramListModel::AccountBit;

bool isAccountId(quintptr id)
{
    return id & kAccountBit;
}

// The 1 added keeps 0 free for top rows; the six groups take the ids 1 to 6.
quintptr groupChildId(int group)
{
    return quintptr(1 + group);
}

// Takes the sub-group's number in m_subGroups, not its row, so the id stays right when the filter
// hides other sub-groups. With six groups, sub-group 0 gives 7 and sub-group 3 gives 10; int(id) -
// 1 - GroupCount turns it back.
quintptr subGroupChildId(int subGroup)
{
    return quintptr(1 + ProgramListModel::GroupCount + subGroup);
}

// Position of value in a sorted vector, or -1.
template <typename Compare>
int findSorted(const QVector<int>& values, int value, Compare compare)
{
    // compare has to be the order the vector is sorted in: std::less for channels, std::greater
    // for the flat groups, which run downwards. In {7, 4, 1} with std::greater, 4 is found at 1; a
    // search for 5 stops at the 4, which differs, and gives -1.
    const auto it = std::lower_bound(values.cbegin(), values.cend(), value, compare);
    return it != values.cend() && *it == value ? int(it - values.cbegin()) : -1;
}

} // namespace

const QString ProgramListModel::MimeType = QStringLiteral("application/x-zentavo-program-entries");

// The lists are held by reference, so they have to outlive the model.
ProgramListModel::ProgramListModel(ProgramListFiles& lists, QObject* parent)
    : QAbstractItemModel(parent)
    , m_lists(lists)
{
    // In the order of the Group values, which index this array.
    const char* const icons[GroupCount] = {"favorite", "history", "dlna", "localfiles", "disk_image", "program"};
    for (int group = 0; group < GroupCount; ++group)
        m_groupIcons[group] = QIcon(QStringLiteral(":/share/images/") + QLatin1String(icons[group]));
    m_entryIcon = QIcon(QStringLiteral(":/share/images/program_item"));
    m_accounts.setNames({tr("Live"), tr("Films"), tr("Series"), tr("Season %1"), tr("Other"), tr("Year: %1"),
                         tr("Rating: %1"), tr("Episode %1")});
    // Takes the lists as they are loaded by now; one loaded later needs its own refresh().
    for (int group = 0; group < GroupCount; ++group)
        refresh(Group(group));
}

// Null for a group without a stored list, such as Dlna, so callers check before use. What is
// changed through the pointer reaches the file only when it is written afterwards.
QList<ProgramListItem>* ProgramListModel::list(Group group)
{
    switch (group) {
    case Favorite: return &m_lists.editableFavorites();
    case History: return &m_lists.editableHistory();
    case LocalFiles: return &m_lists.editableLocalFiles();
    case DiskImages: return &m_lists.editableDiskImages();
    case Iptv: return &m_lists.editableIptvChannels();
    default: return nullptr;
    }
}

const QList<ProgramListItem>* ProgramListModel::list(Group group) const
{
    switch (group) {
    case Favorite: return &m_lists.favorites();
    case History: return &m_lists.history();
    case LocalFiles: return &m_lists.localFiles();
    case DiskImages: return &m_lists.diskImages();
    case Iptv: return &m_lists.iptvChannels();
    default: return nullptr;
    }
}

bool ProgramListModel::updateListFile(Group group)
{
    switch (group) {
    case Favorite: return m_lists.updateFavoriteFile();
    case History: return m_lists.updateHistoryFile();
    case LocalFiles: return m_lists.updateLocalFilesList();
    case DiskImages: return m_lists.updateDiskImagesFile();
    case Iptv: return m_lists.updateIPTVChannelFile();
    default: return false;
    }
}

// ---- structure ----

QModelIndex ProgramListModel::index(int row, int column, const QModelIndex& parent) const
{
    // rowCount() counts the rows left by the filter, so passing this check also keeps the lookups
    // by row below within their vectors.
    if (column != 0 || row < 0 || row >= rowCount(parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, 0, kTopId);
    // Asked before kind(), since an account's children carry the number of their parent node
    // instead of a group.
    const int node = accountNodeOf(parent);
    if (node >= 0)
        return createIndex(row, 0, kAccountBit | quintptr(node));
    switch (kind(parent)) {
    case GroupNode:
        return createIndex(row, 0, groupChildId(parent.row()));
    case SubGroupNode:
        // The parent's row becomes the sub-group's number. When the filter leaves sub-groups 0 and
        // 3, row 1 stands for number 3 and its children get the id 10.
        return createIndex(row, 0, subGroupChildId(m_shownSubGroups.at(parent.row())));
    default:
        return QModelIndex();
    }
}

QModelIndex ProgramListModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const quintptr id = child.internalId();
    if (id == kTopId)
        return QModelIndex();
    // Has to come before the sub-group arithmetic below, which would take an account's id for a
    // huge sub-group number.
    if (isAccountId(id))
        return indexOfAccountNode(int(id & ~kAccountBit));
    // Ids 1 to GroupCount: one less is the group, which is also its top row.
    if (id <= quintptr(GroupCount))
        return createIndex(int(id) - 1, 0, kTopId);
    const int subGroup = int(id) - 1 - GroupCount;
    // The number in the id is fixed but the row depends on the filter, so it is looked up.
    return createIndex(m_subGroupRow.at(subGroup), 0, groupChildId(Iptv));
}

int ProgramListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return GroupCount + m_accounts.accounts().size();
    // By Qt's convention for tree models, children hang from column 0.
    if (parent.column() != 0)
        return 0;
    const int node = accountNodeOf(parent);
    if (node >= 0)
        return m_accounts.node(node).shown.size();
    switch (kind(parent)) {
    case GroupNode:
        // Under IPTV the sub-groups come first and the channels without a group after them.
        // kind(), entryAt(), keyOf() and indexOf() rely on this order.
        if (parent.row() == Iptv)
            return shownSubGroupCount() + m_shown[Iptv].size();
        return m_shown[parent.row()].size();
    case SubGroupNode:
        return m_subGroups.at(m_shownSubGroups.at(parent.row())).shown.size();
    default:
        return 0;
    }
}

int ProgramListModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool ProgramListModel::hasChildren(const QModelIndex& parent) const
{
    // A film category or series not opened yet: opening it fetches them.
    const int node = accountNodeOf(parent);
    if (node >= 0 && !m_accounts.node(node).loaded)
        return true;
    return rowCount(parent) > 0;
}

// Classifies by the internal id first and the row second. An index of another model is turned
// away, because its id would mean something else there.
ProgramListModel::Kind ProgramListModel::kind(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return NoNode;
    const quintptr id = index.internalId();
    if (id == kTopId)
        return index.row() < GroupCount ? GroupNode : AccountNode;
    if (isAccountId(id))
        return m_accounts.isPlayable(accountNodeOf(index)) ? AccountEntryNode : AccountNode;
    // With three sub-groups shown, rows 0 to 2 are sub-groups and row 3 is the first channel
    // without a group.
    if (id == groupChildId(Iptv) && index.row() < shownSubGroupCount())
        return SubGroupNode;
    return EntryNode;
}

// GroupCount stands for "no group": invalid indexes, accounts and all that lies under them.
ProgramListModel::Group ProgramListModel::groupOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return GroupCount;
    const quintptr id = index.internalId();
    if (id == kTopId)
        return index.row() < GroupCount ? Group(index.row()) : GroupCount;
    if (isAccountId(id))
        return GroupCount;
    if (id <= quintptr(GroupCount))
        return Group(id - 1);
    // Ids left over here belong to channels under a sub-group, which are IPTV too.
    return Iptv;
}

// Gives the entry's position in the whole list, which is neither its row nor affected by the
// filter. Either pointer may be null; when false is returned, neither is written.
bool ProgramListModel::entryAt(const QModelIndex& index, Group* group, int* position) const
{
    if (kind(index) != EntryNode)
        return false;
    const quintptr id = index.internalId();
    int at;
    Group in;
    if (id > quintptr(GroupCount)) {
        in = Iptv;
        at = m_subGroups.at(int(id) - 1 - GroupCount).shown.at(index.row());
    } else {
        in = Group(id - 1);
        // The rows of the sub-groups are taken off first: with three of them shown, row 3 reads
        // the first ungrouped channel. In a flat group of ten unfiltered entries, row 0 reads
        // position 9.
        at = in == Iptv ? m_shown[Iptv].at(index.row() - shownSubGroupCount()) : m_shown[in].at(index.row());
    }
    if (group)
        *group = in;
    if (position)
        *position = at;
    return true;
}

// The filter does not hide the groups themselves, so the group's value is its row.
QModelIndex ProgramListModel::groupIndex(Group group) const
{
    return createIndex(int(group), 0, kTopId);
}

// ---- contents ----

QVariant ProgramListModel::data(const QModelIndex& index, int role) const
{
    switch (kind(index)) {
    case AccountNode:
    case AccountEntryNode:
        return accountData(accountNodeOf(index), role);
    case GroupNode: {
        if (role == Qt::DisplayRole) {
            switch (index.row()) {
            case Favorite: return tr("Favorite");
            case History: return tr("History");
            case Dlna: return tr("DLNA");
            case LocalFiles: return tr("Local Files");
            case DiskImages: return tr("Disk Images");
            default: return tr("IPTV");
            }
        }
        if (role == Qt::DecorationRole)
            return m_groupIcons[index.row()];
        return QVariant();
    }
    case SubGroupNode:
        if (role == Qt::DisplayRole)
            return m_subGroups.at(m_shownSubGroups.at(index.row())).name;
        if (role == Qt::DecorationRole)
            return m_groupIcons[Iptv];
        return QVariant();
    case EntryNode: {
        Group group;
        int position;
        // kind() has already said EntryNode, the one case in which entryAt() succeeds, so both
        // variables are set.
        entryAt(index, &group, &position);
        const ProgramListItem& item = list(group)->at(position);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return item.name;
        case Qt::ToolTipRole:
            // Favourites may hold a provider's address with its login.
            return item.name + QLatin1Char('\n') + ProviderApi::maskedAddress(item.url);
        case Qt::DecorationRole:
            return entryIcon(item);
        // The address as stored, unlike the masked one in the tooltip.
        case UrlRole:
            return item.url;
        case LogoRole:
            return item.logo;
        case NumberRole:
            if (group != Iptv)
                return QVariant();
            // Counted over the whole list, so filtering does not renumber channels: one at
            // position 4 without a number of its own is 5.
            return ProgramListFiles::channelNumber(*list(group), position);
        case GuideKeyRole:
            if (group != Iptv && group != Favorite)
                return QVariant();
            return epgChannelKey(item.tvgId, item.tvgName, item.name);
        default:
            return QVariant();
        }
    }
    default:
        return QVariant();
    }
}

// Answers at once with what is known. A logo not yet here is asked for and the general icon stands
// in until setLogo() brings the picture and a repaint.
QIcon ProgramListModel::entryIcon(const ProgramListItem& item) const
{
    if (item.logo.isEmpty())
        return m_entryIcon;
    const auto known = m_logos.constFind(item.logo);
    if (known != m_logos.constEnd())
        return *known;
    // An address is asked for once. One that failed stays in the set, so repainting does not ask
    // again and again.
    if (!m_askedLogos.contains(item.logo)) {
        // Asked while a view paints: the request leaves from the event loop,
        // so that an answer given at once does not change the model under
        // the painting view.
        m_askedLogos.insert(item.logo);
        m_wantedLogos.append(item.logo);
        // The first address starts the timer; those added before it fires leave with the same
        // batch.
        if (m_wantedLogos.size() == 1) {
            auto* self = const_cast<ProgramListModel*>(this);
            QTimer::singleShot(0, self, [self] {
                // Emptied before the signals go out, so an address added by a slot starts a new
                // batch instead of changing the list being walked.
                const QStringList wanted = std::exchange(self->m_wantedLogos, QStringList());
                for (const QString& logo : wanted)
                    Q_EMIT self->logoWanted(logo);
            });
        }
    }
    return m_entryIcon;
}

// Goes through entryIcon() so that an unknown logo is asked for as well. The null pixmap tells the
// caller that there is no picture, or none yet.
QPixmap ProgramListModel::logoPixmap(const QString& logoUrl) const
{
    if (logoUrl.isEmpty())
        return QPixmap();
    ProgramListItem item;
    item.logo = logoUrl;
    const QIcon icon = entryIcon(item);
    // entryIcon() hands out the general icon for a missing logo; this keeps it from passing for
    // the channel's own picture.
    if (!m_logos.contains(logoUrl))
        return QPixmap();
    return icon.pixmap(QSize(LogoSize, LogoSize));
}

// A null pixmap drops the picture, and its entries go back to the general icon.
void ProgramListModel::setLogo(const QString& logoUrl, const QPixmap& pixmap)
{
    if (logoUrl.isEmpty())
        return;
    // Marked even when nobody asked, so a picture delivered unasked, or one that failed, is not
    // requested later.
    m_askedLogos.insert(logoUrl);
    if (pixmap.isNull()) {
        m_logos.remove(logoUrl);
    } else {
        // Pictures are only ever made smaller. One twice LogoSize wide and LogoSize high becomes
        // LogoSize wide and half as high; a smaller one is kept as it is.
        const bool large = pixmap.width() > LogoSize || pixmap.height() > LogoSize;
        m_logos.insert(logoUrl, QIcon(large ? pixmap.scaled(LogoSize, LogoSize, Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation)
                                            : pixmap));
    }
    // Logos tend to arrive many at a time: one repaint for all of them.
    scheduleEntriesChanged();
}

void ProgramListModel::scheduleEntriesChanged()
{
    if (m_entriesChangePending)
        return;
    m_entriesChangePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signals, so a logo that arrives while they are handled gets a repaint
        // of its own.
        m_entriesChangePending = false;
        entriesChanged({Qt::DecorationRole});
    });
}

// One dataChanged covers rows of a single parent, so each folder with shown rows gets its own
// signal. Rows are neither added nor moved here.
void ProgramListModel::entriesChanged(const QVector<int>& roles)
{
    for (int group = 0; group < GroupCount; ++group) {
        const QModelIndex parent = groupIndex(Group(group));
        const int rows = rowCount(parent);
        if (rows > 0)
            Q_EMIT dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), roles);
    }
    const QModelIndex iptv = groupIndex(Iptv);
    for (int row = 0; row < shownSubGroupCount(); ++row) {
        const QModelIndex parent = index(row, 0, iptv);
        // The last row is at least 0, because filterChannels() lists a sub-group only while it has
        // channels to show.
        Q_EMIT dataChanged(index(0, 0, parent), index(rowCount(parent) - 1, 0, parent), roles);
    }
    // The accounts' channels, films and episodes, folder by folder.
    const QVector<ProviderTree::Node>& nodes = m_accounts.nodes();
    for (int number = 0; number < nodes.size(); ++number) {
        const ProviderTree::Node& node = nodes.at(number);
        // An empty folder would give the range 0 to -1, and a node below another one with a
        // negative row has no place in the tree.
        if (node.shown.isEmpty() || (node.parent >= 0 && node.row < 0))
            continue;
        const QModelIndex parent = indexOfAccountNode(number);
        if (parent.isValid())
            Q_EMIT dataChanged(index(0, 0, parent), index(node.shown.size() - 1, 0, parent), roles);
    }
}

Qt::ItemFlags ProgramListModel::flags(const QModelIndex& index) const
{
    switch (kind(index)) {
    case GroupNode:
        // The one row that takes drops, in step with canDropMimeData().
        if (index.row() == Favorite)
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case SubGroupNode:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case EntryNode:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEditable
            | Qt::ItemNeverHasChildren;
    case AccountNode:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    case AccountEntryNode:
        // Dragged onto the favourites like any entry; renamed or deleted
        // only in the provider's own list.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    default:
        return Qt::NoItemFlags;
    }
}

// ---- drag and drop ----

QStringList ProgramListModel::mimeTypes() const
{
    return {MimeType};
}

// The caller owns the object returned. Groups and folders in the selection are passed over, and
// null comes back when no entry is left, so no drag starts.
QMimeData* ProgramListModel::mimeData(const QModelIndexList& indexes) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    int count = 0;
    for (const QModelIndex& index : indexes) {
        Group group;
        int position;
        const ProgramListItem* entry = nullptr;
        if (kind(index) == AccountEntryNode)
            entry = &m_accounts.item(accountNodeOf(index));
        else if (entryAt(index, &group, &position))
            entry = &list(group)->at(position);
        if (!entry)
            continue;
        const ProgramListItem& item = *entry;
        // entriesFromMimeData() reads the same fields in the same order. The number goes as qint32
        // so that its width in the stream is fixed.
        stream << item.name << item.url << item.logo << item.group << qint32(item.number);
        ++count;
    }
    if (count == 0)
        return nullptr;
    auto* data = new QMimeData;
    data->setData(MimeType, bytes);
    return data;
}

QList<ProgramListItem> ProgramListModel::entriesFromMimeData(const QMimeData* data)
{
    QList<ProgramListItem> items;
    if (!data || !data->hasFormat(MimeType))
        return items;
    QDataStream stream(data->data(MimeType));
    // No count is written in front, so entries are read until the bytes run out.
    while (!stream.atEnd()) {
        ProgramListItem item;
        qint32 number = 0;
        stream >> item.name >> item.url >> item.logo >> item.group >> number;
        // Tested before the entry is added: a cut-off last entry is dropped and the whole ones
        // before it are kept.
        if (stream.status() != QDataStream::Ok)
            break;
        item.number = number;
        items.append(item);
    }
    return items;
}

// Qt passes row -1 for a drop on an item itself and a real row for one between items, hence the
// test for a negative row.
bool ProgramListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) const
{
    // Only onto the Favorite row itself, and only as a copy.
    return data && data->hasFormat(MimeType) && action == Qt::CopyAction && row < 0
        && kind(parent) == GroupNode && parent.row() == Favorite;
}

Qt::DropActions ProgramListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions ProgramListModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

// ---- rebuilding and filtering ----

bool ProgramListModel::passes(const QString& name) const
{
    // Used for the flat groups, whose names are not folded beforehand, unlike the channels' in
    // channelPasses(). An empty filter lets everything through.
    return m_filter.isEmpty() || name.contains(m_filter, Qt::CaseInsensitive);
}

// The joined names and m_filter are both case-folded already, so a plain comparison is enough.
// Needs foldChannelNames() to have run for the present channel list.
bool ProgramListModel::channelPasses(int position) const
{
    const int start = m_foldedStarts.at(position);
    return QStringView(m_foldedNames).mid(start, m_foldedStarts.at(position + 1) - start).contains(m_filter);
}

// Joins the names of all channels into one string and notes where each starts. Has to run again
// whenever channels or their names change, before the next filtering.
void ProgramListModel::foldChannelNames()
{
    // Folded once per channel list: folding the names one by one at every
    // key would cost more than the search.
    const QList<ProgramListItem>& channels = m_lists.iptvChannels();
    m_foldedStarts.clear();
    m_foldedStarts.reserve(channels.size() + 1);
    int length = 0;
    for (const ProgramListItem& item : channels) {
        m_foldedStarts.append(length);
        length += item.name.size();
    }
    // One start more than there are channels, so that the last name has an end too: "One" and
    // "Two" give 0, 3 and 6, an empty list just 0.
    m_foldedStarts.append(length);
    QString names;
    names.reserve(length);
    for (const ProgramListItem& item : channels)
        names += item.name;
    m_foldedNames = std::move(names).toCaseFolded();
}

// Leaves shown empty for a group without a list.
void ProgramListModel::filterFlat(Group group, QVector<int>& shown) const
{
    shown.clear();
    const QList<ProgramListItem>* entries = list(group);
    if (!entries)
        return;
    shown.reserve(entries->size());
    // From the end, so the last entry of the list becomes row 0: three entries give 2, 1, 0.
    // indexOf() searches by this falling order.
    for (int position = entries->size() - 1; position >= 0; --position) {
        if (passes(entries->at(position).name))
            shown.append(position);
    }
}

// narrowing says that the new filter contains the old one. A name hidden before then stays hidden,
// so only the rows now shown need testing; otherwise the search starts from the full vectors. Both
// ways keep the positions rising, as indexOf() needs.
void ProgramListModel::filterChannels(bool narrowing)
{
    const auto filtered = [this](const QVector<int>& from) {
        if (m_filter.isEmpty())
            return from; // shares the data
        QVector<int> shown;
        for (int position : from) {
            if (channelPasses(position))
                shown.append(position);
        }
        return shown;
    };
    m_shown[Iptv] = filtered(narrowing ? m_shown[Iptv] : m_ungrouped);
    m_shownSubGroups.clear();
    // The reverse of m_shownSubGroups. If of four sub-groups only 0 and 3 have matches,
    // m_shownSubGroups is {0, 3} and m_subGroupRow {0, -1, -1, 1}.
    m_subGroupRow.fill(-1, m_subGroups.size());
    for (int number = 0; number < m_subGroups.size(); ++number) {
        SubGroup& subGroup = m_subGroups[number];
        subGroup.shown = filtered(narrowing ? subGroup.shown : subGroup.channels);
        if (!subGroup.shown.isEmpty()) {
            m_subGroupRow[number] = m_shownSubGroups.size();
            m_shownSubGroups.append(number);
        }
    }
}

// Sorts the channels into sub-groups numbered in the order their names first appear. Groups
// "News", "", "Sport", "News" give News {0, 3}, Sport {2} and position 1 ungrouped.
void ProgramListModel::buildChannels()
{
    m_subGroups.clear();
    m_ungrouped.clear();
    foldChannelNames();
    const QList<ProgramListItem>& channels = m_lists.iptvChannels();
    QHash<QString, int> numbers;
    for (int position = 0; position < channels.size(); ++position) {
        const QString& group = channels.at(position).group;
        if (group.isEmpty()) {
            m_ungrouped.append(position);
            continue;
        }
        auto it = numbers.find(group);
        if (it == numbers.end()) {
            // The size before the append is the index the new sub-group is about to get.
            it = numbers.insert(group, m_subGroups.size());
            m_subGroups.append(SubGroup{group, {}, {}});
        }
        m_subGroups[*it].channels.append(position);
    }
    // Never narrowing here: the rows shown before belong to the old contents.
    filterChannels(false);
}

// Takes all of the group's rows out and puts the new ones in, with the current filter applied.
// Views thereby lose their selection and expanded rows in this group, which setFilter() takes care
// to keep.
void ProgramListModel::refresh(Group group)
{
    const QModelIndex parent = groupIndex(group);
    // Still counted from the old vectors: the views have to be told of the rows they know.
    const int before = rowCount(parent);
    if (before > 0) {
        beginRemoveRows(parent, 0, before - 1);
        m_shown[group].clear();
        if (group == Iptv) {
            m_shownSubGroups.clear();
            m_subGroupRow.clear();
            m_subGroups.clear();
            m_ungrouped.clear();
        }
        endRemoveRows();
    }
    if (group == Iptv) {
        buildChannels();
        // buildChannels() has filled the vectors of shown rows, so this is the new count.
        const int after = rowCount(parent);
        if (after > 0) {
            // Until the rows are announced the group must look empty: the
            // rows shown are held back over beginInsertRows.
            const QVector<int> shown = std::exchange(m_shown[Iptv], QVector<int>());
            const QVector<int> subGroups = std::exchange(m_shownSubGroups, QVector<int>());
            beginInsertRows(parent, 0, after - 1);
            m_shown[Iptv] = shown;
            m_shownSubGroups = subGroups;
            endInsertRows();
        }
        return;
    }
    // Built aside, so the group still counts no rows when the insertion is announced. An empty
    // result is not announced, as the range would end before it starts.
    QVector<int> shown;
    filterFlat(group, shown);
    if (!shown.isEmpty()) {
        beginInsertRows(parent, 0, shown.size() - 1);
        m_shown[group] = shown;
        endInsertRows();
    }
}

// Names a row by what it shows, not by where it stands, so indexOf() can find it again after
// filtering. Works only while the vectors are those the index was made from.
ProgramListModel::RowKey ProgramListModel::keyOf(const QModelIndex& index) const
{
    const quintptr id = index.internalId();
    const int row = index.row();
    if (id == kTopId)
        return {id, row};
    if (isAccountId(id))
        return {id, accountNodeOf(index)};
    if (id == groupChildId(Iptv)) {
        // Sub-groups get negative keys to keep them apart from channel positions under the same
        // parent: number 0 becomes -1, number 3 becomes -4.
        if (row < shownSubGroupCount())
            return {id, -1 - m_shownSubGroups.at(row)};
        return {id, m_shown[Iptv].at(row - shownSubGroupCount())};
    }
    if (id <= quintptr(GroupCount))
        return {id, m_shown[id - 1].at(row)};
    return {id, m_subGroups.at(int(id) - 1 - GroupCount).shown.at(row)};
}

// The way back from keyOf() against the present vectors; an invalid index means that the filter
// now hides the row.
QModelIndex ProgramListModel::indexOf(const RowKey& key) const
{
    const quintptr id = key.parentId;
    if (id == kTopId)
        return createIndex(key.key, 0, id);
    if (isAccountId(id))
        return indexOfAccountNode(key.key);
    if (id == groupChildId(Iptv)) {
        if (key.key < 0) {
            // Undoes the negative key: -4 gives sub-group 3. A row of -1 means it is hidden.
            const int row = m_subGroupRow.value(-1 - key.key, -1);
            return row < 0 ? QModelIndex() : createIndex(row, 0, id);
        }
        const int at = findSorted(m_shown[Iptv], key.key, std::less<int>());
        return at < 0 ? QModelIndex() : createIndex(shownSubGroupCount() + at, 0, id);
    }
    if (id <= quintptr(GroupCount)) {
        // Flat groups run from the highest position down, hence std::greater; channels rise and
        // use std::less.
        const int at = findSorted(m_shown[id - 1], key.key, std::greater<int>());
        return at < 0 ? QModelIndex() : createIndex(at, 0, id);
    }
    const int subGroup = int(id) - 1 - GroupCount;
    if (m_subGroupRow.value(subGroup, -1) < 0)
        return QModelIndex();
    const int at = findSorted(m_subGroups.at(subGroup).shown, key.key, std::less<int>());
    return at < 0 ? QModelIndex() : createIndex(at, 0, id);
}

void ProgramListModel::setFilter(const QString& text)
{
    const QString folded = text.toCaseFolded();
    // Only the case differs, or nothing: the typed text is kept, and the rows stay as they are
    // without any signal.
    if (folded == m_filter) {
        m_filterText = text;
        return;
    }
    // Worked out before m_filter is replaced. From "new" to "news" is narrowing; back to "new" is
    // not, as names hidden by "news" may have to return.
    const bool narrowing = !m_filter.isEmpty() && folded.contains(m_filter);

    Q_EMIT layoutAboutToBeChanged();
    // Rows that views hold on to (current, selected, expanded) keep what
    // they show, or go when it is hidden.
    const QModelIndexList before = persistentIndexList();
    // Taken before any vector changes, since keyOf() reads the old rows.
    QVector<RowKey> keys;
    keys.reserve(before.size());
    for (const QModelIndex& index : before)
        keys.append(keyOf(index));

    m_filterText = text;
    m_filter = folded;
    // Dlna is left out, having no list to filter.
    for (Group group : {Favorite, History, LocalFiles, DiskImages})
        filterFlat(group, m_shown[group]);
    filterChannels(narrowing);
    m_accounts.filter(m_filter);

    QModelIndexList after;
    after.reserve(keys.size());
    // Kept in the order of before, as the two lists are matched place by place. An invalid index
    // makes the view's saved one invalid.
    for (const RowKey& key : qAsConst(keys))
        after.append(indexOf(key));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
    // Accounts fetch what the filter should find but is not loaded yet.
    Q_EMIT filterChanged(text);
}

// ---- changing the lists ----

namespace {

// Groups without a list fall through to the channel list, so callers have to test list(group)
// first.
ProgramListFiles::ListId listIdOf(ProgramListModel::Group group)
{
    switch (group) {
    case ProgramListModel::Favorite: return ProgramListFiles::FavoriteList;
    case ProgramListModel::History: return ProgramListFiles::HistoryList;
    case ProgramListModel::LocalFiles: return ProgramListFiles::LocalFilesList;
    case ProgramListModel::DiskImages: return ProgramListFiles::DiskImagesList;
    default: break;
    }
    return ProgramListFiles::IptvList;
}

} // namespace

// Removes every entry with this name and address, copies included, and returns how many went.
int ProgramListModel::removeEntries(Group group, const QString& name, const QString& url)
{
    if (!list(group))
        return 0;
    int removed = 0;
    bool reloaded = false;
    m_lists.changeList(
        listIdOf(group),
        [&](QList<ProgramListItem>& entries) {
            const auto kept = std::remove_if(entries.begin(), entries.end(), [&](const ProgramListItem& item) {
                return item.name == name && item.url == url;
            });
            // Counted before erase(), which moves the end and makes kept invalid.
            removed = int(entries.end() - kept);
            entries.erase(kept, entries.end());
            // False tells changeList() that nothing changed.
            return removed > 0;
        },
        &reloaded);
    // Needed after a reload even if nothing was removed: the shown positions belong to the list
    // before it was read again.
    if (removed > 0 || reloaded)
        refresh(group);
    return removed;
}

// position counts in the whole list, as entryAt() gives it. The old entry is copied first, because
// changeList() may replace the list and renaming overwrites the very item compared with. Returns
// the number of entries renamed.
int ProgramListModel::renameEntries(Group group, int position, const QString& name, const QString& url)
{
    QList<ProgramListItem>* shown = list(group);
    if (!shown || position < 0 || position >= shown->size())
        return 0;
    // Every copy of the entry, found by what it is: another player may have
    // changed the list since it was shown.
    const ProgramListItem old = shown->at(position);
    int renamed = 0;
    bool reloaded = false;
    m_lists.changeList(
        listIdOf(group),
        [&](QList<ProgramListItem>& entries) {
            for (ProgramListItem& item : entries) {
                if (item.name != old.name || item.url != old.url)
                    continue;
                item.name = name;
                item.url = url;
                ++renamed;
            }
            return renamed > 0;
        },
        &reloaded);
    // A list read again may have other entries at other positions, so repainting the present rows
    // would not do.
    if (reloaded) {
        refresh(group);
        return renamed;
    }
    // The next filtering searches the joined names, which still hold the old one.
    if (group == Iptv)
        foldChannelNames();
    // The rows stay where they are, filtered or not, until the next rebuild.
    entriesChanged({Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, UrlRole});
    return renamed;
}

// True says that the group has a list, not that it held anything.
bool ProgramListModel::clearGroup(Group group)
{
    if (!list(group))
        return false;
    m_lists.changeList(listIdOf(group), [](QList<ProgramListItem>& entries) {
        entries.clear();
        // Reported as a change even when the list was empty already.
        return true;
    });
    refresh(group);
    return true;
}
