#pragma once

#include "programlist_files.h"
#include "programlist_item.h"
#include "programlist_model.h"

#include "epgservice.h"

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

class QLineEdit;

// The tree in the program dock: Favorite, History, DLNA, Local Files, Disk
// Images and IPTV with their entries. A double click (or Return) on an entry
// asks for it to be played; the context menu deletes, renames and clears;
// entries dragged onto the Favorite row are copied into the favourites.
// Every change is written to the list's file at once.
class ProgramList : public QTreeView
{
    Q_OBJECT

public:
    using Group = ProgramListModel::Group;

    // dataFolder holds the list files; empty for the user's data folder.
    explicit ProgramList(QWidget* mainWindow = nullptr, const QString& dataFolder = QString());
    ~ProgramList() override;

    static QString defaultDataFolder();

    // Reads every list file again and rebuilds the groups.
    void initProgramList();

    // Each of these changes a list, writes its file and rebuilds its group
    // (see ProgramListFiles for the limits).
    void appendFavoriteProgram(const ProgramListItem& item);
    void appendFavoritePrograms(const QList<ProgramListItem>& items);
    // Removes every favourite with the item's address, or adds the item when
    // there is none; true when it is a favourite now.
    bool toggleFavoriteProgram(const ProgramListItem& item);
    void appendHistoryProgram(const ProgramListItem& item);
    void appendLocalPlayableFile(const ProgramListItem& item) { appendLocalPlayableFiles({item}); }
    void appendLocalPlayableFiles(const QList<ProgramListItem>& items);
    void appendDiskImageFile(const ProgramListItem& item) { appendDiskImageFiles({item}); }
    void appendDiskImageFiles(const QList<ProgramListItem>& items);
    // Replaces the channels with those of a channel list file (".m3u",
    // ".m3u8" or ".txt"); false when it could not be read or held no
    // channel, and the channels are then as they were.
    bool loadIPTVChannelListFile(const QString& path);
    // Replaces the channels with these (fetched ones, or those of a list
    // the user opened), keeps them in the data folder and rebuilds the group.
    void replaceIPTVChannels(const QList<ProgramListItem>& channels,
                             const QMap<QString, QString>& attributes = {});
    // Keeps the channels in the data folder, for the next start.
    bool updateIPTVChannelFile();
    // The first channel of the last channel list that had any.
    bool getDefaultPlayProgram(ProgramListItem& out) const;

    // Shows only the entries whose names hold text, in any case; empty
    // shows all.
    void filterItems(const QString& text);

    void refreshGroup(Group group, bool expand = true);
    void refreshFavoriteGroup() { refreshGroup(ProgramListModel::Favorite); }
    void refreshHistoryGroup() { refreshGroup(ProgramListModel::History); }
    void refreshLocalFilesGroup() { refreshGroup(ProgramListModel::LocalFiles); }
    void refreshDiskImagesGroup() { refreshGroup(ProgramListModel::DiskImages); }
    void refreshIPTVGroup() { refreshGroup(ProgramListModel::Iptv); }

    // Entries whose logo is logoUrl show pixmap instead of the entry icon.
    // Until then they show the entry icon, and logoWanted() asks for the
    // picture when one of them is first shown.
    void setLogo(const QString& logoUrl, const QPixmap& pixmap);
    // A logo asked for will not come from that request: ask again when an
    // entry with it shows.
    void forgetLogoRequest(const QString& logoUrl) { m_model->forgetLogoRequest(logoUrl); }

    // The guide the channel rows show the programme on now from (null:
    // none). Rows ask it only for what they show.
    void setEpgService(EpgService* service);
    EpgService* epgService() const { return m_epg; }
    // The now and next of the channel at index, when the guide holds them;
    // otherwise null, and they are asked for.
    const EpgStore::NowNext* guideFor(const QModelIndex& index) const;

    ProgramListModel* programModel() const { return m_model; }
    const ProgramListFiles& programLists() const { return m_lists; }
    QModelIndex groupIndex(Group group) const { return m_model->groupIndex(group); }
    QMenu* contextMenu() { return &m_menu; }

Q_SIGNALS:
    void stopStartPlaySignal(QString playName, QString playURL);
    // An entry is about to be played from its place in a group's list
    // (emitted just before stopStartPlaySignal).
    void entryChosen(ProgramListModel::Group group, int position);
    void logoWanted(const QString& logoUrl);
    // The IPTV channels (or their list's header) changed.
    void iptvChannelsChanged();
    // The context menu asks for the programme guide.
    void guideRequested();
    // The context menu asks for an account's channels, films and series
    // to be fetched again.
    void accountRefreshRequested(const QString& accountId);

public Q_SLOTS:
    // On a double click: an entry is played, a group only opens or closes.
    void onItemClicked(const QModelIndex& index);
    // The context menu's actions, on the row the menu was opened on.
    void deleteTreeItem();
    void renameTreeItem();
    void clearTreeItemGroup();
    // The rename editor's text was confirmed: "name,address" (commas and
    // backslashes in either escaped as in the list files) renames every
    // copy of the entry in its list; anything else leaves the editor open.
    void itemEditFinished();

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class ProgramListDelegate;
    QWidget* createRenameEditor(QWidget* parent, const QModelIndex& index);
    bool isFavoriteDrop(const QDropEvent* event) const;
    // While a filter is set every sub-group that shows is open; when it is
    // cleared the sub-groups are opened or closed as they were before.
    void expandForFilter(bool wasFiltering);
    qint64 guideNow() const;
    void askForGuide();

    ProgramListFiles m_lists;
    ProgramListModel* m_model;
    QMenu m_menu;
    QAction* m_deleteAction;
    QAction* m_renameAction;
    QAction* m_clearAction;
    QAction* m_guideAction;
    // Starts or stops recording what plays (whichever entry was clicked).
    QAction* m_recordAction;
    QAction* m_refreshAccountAction;
    QPersistentModelIndex m_contextIndex;
    QPersistentModelIndex m_editedIndex;
    QPointer<QLineEdit> m_renameEditor;
    QSet<QString> m_openBeforeFilter; // sub-groups
    QList<QStringList> m_accountsOpenBeforeFilter; // account folders, by path
    QPointer<EpgService> m_epg;
    // Keys a paint found missing, asked for together once it is done.
    mutable QStringList m_guideWanted;
    mutable QTimer m_guideAskTimer;
    QTimer m_guideTickTimer;
};
