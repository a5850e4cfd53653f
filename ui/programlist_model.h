#pragma once

#include "programlist_accounts.h"
#include "programlist_files.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QVector>

#include <functional>

class QMimeData;
class QPixmap;

// The program lists as a tree: six fixed groups, with the entries of the
// lists under them. Favourites, history, local files and disc images show
// newest first. The IPTV channels keep their list order: channels with a
// group stand under a sub-group of that name (sub-groups in the order in
// which each group first appears), channels without one directly under
// IPTV, after the sub-groups.
//
// A filter hides the entries whose names do not hold its text (in any case)
// and the sub-groups left without entries; the six groups always show.
//
// The provider accounts follow the six groups, one top row each, with their
// live channels, films and series in a deeper tree (see ProviderTree); a
// film category or a series asks for its contents (folderWanted()) when it
// is first opened.
//
// The rows index into the lists of a ProgramListFiles owned by someone else.
// Whoever changes a list calls refresh() for its group before the model is
// read again; the operations below do that themselves.
class ProgramListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Group { Favorite, History, Dlna, LocalFiles, DiskImages, Iptv, GroupCount };
    Q_ENUM(Group)
    // AccountNode: an account or a folder in it; AccountEntryNode: a
    // channel, film or episode of an account.
    enum Kind { NoNode, GroupNode, SubGroupNode, EntryNode, AccountNode, AccountEntryNode };

    // An entry's address; its name is the display role.
    static constexpr int UrlRole = Qt::UserRole;
    static constexpr int LogoRole = Qt::UserRole + 1;
    // The number a channel of the IPTV group is known by (its own, or its
    // place in the list); nothing for other rows.
    static constexpr int NumberRole = Qt::UserRole + 2;
    // The key the guide files a channel's programmes under, for the IPTV
    // channels and the favourites; nothing for other rows.
    static constexpr int GuideKeyRole = Qt::UserRole + 3;
    // Marks the internal ids of rows under a node of the accounts' tree.
    static constexpr quintptr AccountBit = quintptr(1) << (sizeof(quintptr) * 8 - 2);
    // Entries dragged out of the list.
    static const QString MimeType;
    // Logos are kept at most this many pixels wide and high.
    static constexpr int LogoSize = 32;

    explicit ProgramListModel(ProgramListFiles& lists, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // The entries carried by mime data made by mimeData().
    static QList<ProgramListItem> entriesFromMimeData(const QMimeData* data);

    // Rebuilds the rows of a group from its list; the filter stays applied.
    void refresh(Group group);

    QModelIndex groupIndex(Group group) const;
    Kind kind(const QModelIndex& index) const;
    // The top group an index lies in (the group itself for a group row).
    Group groupOf(const QModelIndex& index) const;
    // The list and the position in it of an entry row; false for other rows.
    bool entryAt(const QModelIndex& index, Group* group, int* position) const;
    // The list shown in a group; null for DLNA, which has none.
    QList<ProgramListItem>* list(Group group);
    const QList<ProgramListItem>* list(Group group) const;
    ProgramListFiles& lists() { return m_lists; }

    // Removes every entry of the group's list with this name and address,
    // rewrites the list's file and the group's rows. Returns how many went.
    int removeEntries(Group group, const QString& name, const QString& url);
    // Gives every entry of the group's list that has the name and address of
    // the entry at position the new name and address, and rewrites the file.
    int renameEntries(Group group, int position, const QString& name, const QString& url);
    // Empties the group's list and rewrites its file; false for DLNA.
    bool clearGroup(Group group);
    bool updateListFile(Group group);

    void setFilter(const QString& text);
    QString filter() const { return m_filterText; }
    bool isFiltering() const { return !m_filter.isEmpty(); }

    // ---- provider accounts ----
    // Shows these accounts (in this order) instead of those shown; rows
    // views hold on to (open, current, selected) stay where they were.
    void setAccounts(const QList<ProviderAccountView>& accounts);
    const ProviderTree& accountTree() const { return m_accounts; }
    // The films of a category, the episodes of a series, as they arrive.
    void addFilms(const QString& accountId, const QString& categoryId, const QList<ProviderApi::Entry>& films);
    void addEpisodes(const QString& accountId, const QString& seriesId, const QList<ProviderApi::Episode>& episodes);
    // Asking for them failed: the folder may be opened again to retry.
    void folderFailed(const QString& accountId, bool series, const QString& id);
    // The tree node of an account row, -1 for other rows.
    int accountNodeOf(const QModelIndex& index) const;
    // The row of a tree node (invalid while the filter hides it).
    QModelIndex indexOfAccountNode(int node) const;
    // The account an account row belongs to; empty for other rows.
    QString accountIdOf(const QModelIndex& index) const;

    // Entries whose logo is logoUrl show this picture from now on.
    void setLogo(const QString& logoUrl, const QPixmap& pixmap);
    // The picture known for a logo address, at most LogoSize pixels; a
    // null pixmap while it is not known, and then it is asked for (as for
    // a row that shows).
    QPixmap logoPixmap(const QString& logoUrl) const;
    // The request for this logo was given up: the next entry with it that
    // shows asks again.
    void forgetLogoRequest(const QString& logoUrl) { m_askedLogos.remove(logoUrl); }

Q_SIGNALS:
    // An entry with this logo is being shown and its picture is not known
    // yet. Emitted once per logo, from the event loop.
    void logoWanted(const QString& logoUrl);
    // A film category (series false) or a series was opened for the first
    // time: its contents are wanted (addFilms() or addEpisodes() follows,
    // or folderFailed()).
    void folderWanted(const QString& accountId, bool series, const QString& id);
    // The filter changed to this text (empty: no filter).
    void filterChanged(const QString& text);

private:
    struct SubGroup {
        QString name;
        QVector<int> channels; // positions in the channel list, in list order
        QVector<int> shown;    // those that pass the filter
    };
    // Where a row is, in terms that outlive a change of the filter: the
    // internal id of its parent and what it shows (a list position, a
    // sub-group as -1 - number, or a group number).
    struct RowKey {
        quintptr parentId;
        int key;
    };

    bool passes(const QString& name) const;
    bool channelPasses(int position) const;
    void foldChannelNames();
    void filterFlat(Group group, QVector<int>& shown) const;
    // Filters the channels again; with narrowing only those shown now are
    // looked at (the new filter holds the old one).
    void filterChannels(bool narrowing);
    void buildChannels();
    int shownSubGroupCount() const { return m_shownSubGroups.size(); }
    RowKey keyOf(const QModelIndex& index) const;
    QModelIndex indexOf(const RowKey& key) const;
    // Tells the views that every entry row may show something new.
    void entriesChanged(const QVector<int>& roles);
    void scheduleEntriesChanged();
    QIcon entryIcon(const ProgramListItem& item) const;
    QVariant accountData(int node, int role) const;
    // A full change of the account rows, persistent rows kept by their path.
    void changeAccountLayout(const std::function<void()>& change);

    ProgramListFiles& m_lists;
    QIcon m_groupIcons[GroupCount];
    QIcon m_entryIcon;

    // Flat groups: the list positions shown, newest first. IPTV: the shown
    // channels without a group, in list order.
    QVector<int> m_shown[GroupCount];
    QVector<int> m_ungrouped;
    QVector<SubGroup> m_subGroups;
    QVector<int> m_shownSubGroups; // sub-group numbers, in order
    QVector<int> m_subGroupRow;    // per sub-group: its row under IPTV, -1 when hidden

    // The channel names case-folded, one after the other, and where each
    // starts (one more at the end), for the filter.
    QString m_foldedNames;
    QVector<int> m_foldedStarts;

    QString m_filterText;
    QString m_filter; // case-folded

    QHash<QString, QIcon> m_logos;
    mutable QSet<QString> m_askedLogos;
    mutable QStringList m_wantedLogos;
    bool m_entriesChangePending = false;
    ProviderTree m_accounts;
};
