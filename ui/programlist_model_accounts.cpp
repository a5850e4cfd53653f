// The provider accounts' rows of the program list.

#include "programlist_model.h"

#include "epgchannelkey.h"
#include "providerapi.h"

// A row is read in two ways. With internal id 0 the rows from GroupCount on are accounts, so with
// six groups top row 7 is account 1. With AccountBit set, the rest of the id is the parent's node
// number and the row counts in that parent's shown list.
int ProgramListModel::accountNodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return -1;
    const quintptr id = index.internalId();
    if (id == 0) {
        const int account = index.row() - GroupCount;
        return account >= 0 && account < m_accounts.accounts().size() ? m_accounts.accounts().at(account) : -1;
    }
    if (!(id & AccountBit))
        return -1;
    const int parent = int(id & ~AccountBit);
    // A parent number past the tree's end gives -1 instead of a read outside the node list.
    if (parent >= m_accounts.nodes().size())
        return -1;
    const QVector<int>& shown = m_accounts.node(parent).shown;
    return index.row() < shown.size() ? shown.at(index.row()) : -1;
}

QModelIndex ProgramListModel::indexOfAccountNode(int node) const
{
    if (node < 0 || node >= m_accounts.nodes().size())
        return QModelIndex();
    const ProviderTree::Node& at = m_accounts.node(node);
    // Accounts have no parent and get a row without a look at a shown list, so they stay valid
    // under a filter. The first one, row 0, lands on top row 6.
    if (at.parent < 0)
        return createIndex(GroupCount + at.row, 0, quintptr(0));
    // The stored row counts only if the parent shows this very node there. value() gives -1 past
    // the end of the list, so a row beyond it is refused too.
    if (at.row < 0 || m_accounts.node(at.parent).shown.value(at.row, -1) != node)
        return QModelIndex();
    return createIndex(at.row, 0, AccountBit | quintptr(at.parent));
}

QString ProgramListModel::accountIdOf(const QModelIndex& index) const
{
    const int node = accountNodeOf(index);
    return node < 0 ? QString() : m_accounts.views().at(m_accounts.node(node).account).id;
}

QVariant ProgramListModel::accountData(int number, int role) const
{
    if (number < 0)
        return QVariant();
    const ProviderTree::Node& node = m_accounts.node(number);
    // Accounts and folders have no item; channels, films and episodes do, and are answered below
    // from it.
    if (node.item < 0) {
        switch (role) {
        case Qt::DisplayRole:
            // A folder whose contents are on their way says so.
            return node.loading ? tr("%1 (loading...)").arg(node.name) : node.name;
        case Qt::ToolTipRole:
            return node.detail.isEmpty() ? node.name : node.name + QLatin1Char('\n') + node.detail;
        case Qt::DecorationRole:
            return m_groupIcons[Iptv];
        default:
            return QVariant();
        }
    }
    const ProgramListItem& item = m_accounts.item(number);
    switch (role) {
    case Qt::DisplayRole:
        return item.name;
    case Qt::ToolTipRole: {
        // Never the address: it carries the account's password.
        QString text = item.name;
        if (!node.detail.isEmpty())
            text += QLatin1Char('\n') + node.detail;
        return text;
    }
    case Qt::DecorationRole:
        return entryIcon(item);
    case UrlRole:
        return item.url;
    case LogoRole:
        return item.logo;
    case GuideKeyRole:
        // An account's live channels have a guide key as well; films and episodes give an invalid
        // variant.
        if (node.type != ProviderTree::Channel)
            return QVariant();
        return epgChannelKey(item.tvgId, item.tvgName, item.name);
    default:
        return QVariant();
    }
}

bool ProgramListModel::canFetchMore(const QModelIndex& parent) const
{
    const int node = accountNodeOf(parent);
    // The loading mark keeps a view that asks again during a request from starting a second one.
    return node >= 0 && !m_accounts.node(node).loaded && !m_accounts.node(node).loading;
}

void ProgramListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int node = accountNodeOf(parent);
    // Set before folderWanted() goes out: a slot may answer during the emit, and a folderFailed()
    // from there must find the mark to clear it. Set afterwards, the mark would stay and block
    // every retry.
    m_accounts.setLoading(node, true);
    Q_EMIT dataChanged(parent, parent, {Qt::DisplayRole});
    const ProviderTree::Node& at = m_accounts.node(node);
    Q_EMIT folderWanted(m_accounts.views().at(at.account).id, at.type == ProviderTree::Series, at.id);
}

void ProgramListModel::changeAccountLayout(const std::function<void()>& change)
{
    Q_EMIT layoutAboutToBeChanged();
    // Rows held by views are found again by their path from the account.
    const QModelIndexList before = persistentIndexList();
    QVector<QStringList> paths(before.size());
    QVector<RowKey> keys(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int node = accountNodeOf(before.at(i));
        if (node >= 0)
            paths[i] = m_accounts.path(node);
        else
            keys[i] = keyOf(before.at(i));
    }
    // Node numbers may stand for other nodes after this, so the paths had to be collected before
    // it.
    change();
    QModelIndexList after;
    after.reserve(before.size());
    // An empty path marks a row outside the accounts, found again by its key. A node that is
    // hidden now gives an invalid index, which is still appended because the two lists are matched
    // by position.
    for (int i = 0; i < before.size(); ++i)
        after.append(paths.at(i).isEmpty() ? indexOf(keys.at(i)) : indexOfAccountNode(m_accounts.nodeAt(paths.at(i))));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

void ProgramListModel::setAccounts(const QList<ProviderAccountView>& accounts)
{
    // A layout change, not a model reset: a reset would invalidate the persistent indexes that
    // views hold.
    changeAccountLayout([this, &accounts] { m_accounts.rebuild(accounts); });
}

void ProgramListModel::addFilms(const QString& accountId, const QString& categoryId,
                                const QList<ProviderApi::Entry>& films)
{
    const int category = m_accounts.findFolder(accountId, ProviderTree::Category, categoryId);
    // Contents for a category that is no longer there, or that has been filled already, are
    // dropped.
    if (category < 0 || m_accounts.node(category).loaded)
        return;
    const QModelIndex parent = indexOfAccountNode(category);
    // Under a filter the number of new rows is not films.size(), so they cannot be announced
    // beforehand as a plain insertion.
    if (isFiltering() || !parent.isValid()) {
        // What shows around it may change too.
        changeAccountLayout([&] {
            m_accounts.addFilms(accountId, categoryId, films);
            m_accounts.filter(m_filter);
        });
        return;
    }
    // Without a filter every film shows, so three films are announced as rows 0 to 2. An empty
    // list would announce 0 to -1, which is no valid range.
    if (!films.isEmpty())
        beginInsertRows(parent, 0, films.size() - 1);
    m_accounts.addFilms(accountId, categoryId, films);
    m_accounts.filter(m_filter);
    if (!films.isEmpty())
        endInsertRows();
    // The label depends on the loading mark, so it is drawn again even when no film came.
    Q_EMIT dataChanged(parent, parent, {Qt::DisplayRole});
}

void ProgramListModel::addEpisodes(const QString& accountId, const QString& seriesId,
                                   const QList<ProviderApi::Episode>& episodes)
{
    const int series = m_accounts.findFolder(accountId, ProviderTree::Series, seriesId);
    if (series < 0 || m_accounts.node(series).loaded)
        return;
    // Seasons and episodes come together: few rows, one layout change.
    changeAccountLayout([&] {
        m_accounts.addEpisodes(accountId, seriesId, episodes);
        m_accounts.filter(m_filter);
    });
    // Looked up after the layout change, since the series may have another row now or be hidden by
    // the filter.
    const QModelIndex parent = indexOfAccountNode(series);
    if (parent.isValid())
        Q_EMIT dataChanged(parent, parent, {Qt::DisplayRole});
}

void ProgramListModel::folderFailed(const QString& accountId, bool series, const QString& id)
{
    const int node = m_accounts.findFolder(accountId, series ? ProviderTree::Series : ProviderTree::Category, id);
    if (node < 0)
        return;
    // Only the loading mark goes; a folder still not loaded then passes canFetchMore() again.
    m_accounts.setLoading(node, false);
    const QModelIndex index = indexOfAccountNode(node);
    if (index.isValid())
        Q_EMIT dataChanged(index, index, {Qt::DisplayRole});
}
