#pragma once

#include "openaddress.h"
#include "programlist_item.h"
#include "shortcutlist.h"
#include "trackmenu.h"

#include <QList>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPointer>

class EmptyWindowView;
class MainWindow;
class QAction;

// The window's commands as QActions, shared by the context menu on the
// picture, the empty window's buttons and the keys: opening files, an
// address, a folder or a channel list, the recent items, the track menus
// and the list of keyboard shortcuts.
//
// The keys of the configurable commands stay with the window's one key
// dispatcher (it reads the settings on every press); their actions show
// the configured key in the menus and are refreshed when the settings
// change. The open commands and the shortcut list have the desktop's
// standard keys and are live on the window.
class WindowCommands : public QObject
{
    Q_OBJECT

public:
    explicit WindowCommands(MainWindow* window);
    ~WindowCommands() override;

    QAction* openFileAction() const { return m_openFile; }
    QAction* openAddressAction() const { return m_openAddress; }
    QAction* openFolderAction() const { return m_openFolder; }
    QAction* addChannelListAction() const { return m_addChannelList; }
    QAction* shortcutListAction() const { return m_shortcutList; }
    QMenu* contextMenu() { return &m_contextMenu; }
    QMenu* recentMenu() { return &m_recentMenu; }
    QMenu* trackMenu(TrackKind kind);
    EmptyWindowView* emptyView() const { return m_emptyView; }
    ShortcutListDialog* shortcutListDialog() const { return m_shortcutDialog; }

    // The streams the track menus list; none until the window gives one.
    void setTrackSource(TrackSource* source) { m_tracks = source; }
    TrackSource* trackSource() const { return m_tracks; }

    // The file dialog's filters: playable files, channel lists and disc
    // images from the configured suffixes, each kind on its own, then all.
    static QStringList fileDialogFilters();
    static QString channelListFilter();
    // The last items played, newest first (at most limit), from the history.
    static QList<ProgramListItem> recentItems(const QList<ProgramListItem>& history, int limit = 10);

    // What "Open Address…" does with the text once it is confirmed.
    void openAddress(const QString& text);
    // Shows or hides the empty window view (nothing plays, nothing opens).
    void setIdle(bool idle);

public Q_SLOTS:
    void showOpenFileDialog();
    void showOpenAddressDialog();
    void showOpenFolderDialog();
    void showAddChannelListDialog();
    void showShortcutList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addAction(const QString& objectName, const char* text, const char* settingKey = nullptr);
    void retranslate();
    void refreshShortcuts();
    void fillRecentMenu();
    void showMessage(const QString& text);
    void onListFetched(const QString& url, const QList<ProgramListItem>& channels,
                       const QMap<QString, QString>& header);

    MainWindow* m_window;
    TrackSource* m_tracks = nullptr;
    QAction* m_openFile;
    QAction* m_openAddress;
    QAction* m_openFolder;
    QAction* m_addChannelList;
    QAction* m_shortcutList;
    QAction* m_playPause;
    QAction* m_fullScreen;
    QAction* m_screenshot;
    QAction* m_crop43;
    QAction* m_programList;
    QAction* m_preferences;
    QAction* m_quit;
    struct Translated {
        QAction* action;
        const char* text;
        const char* settingKey;
    };
    QList<Translated> m_translated;
    QMenu m_contextMenu;
    QMenu m_recentMenu;
    QMenu m_audioMenu;
    QMenu m_videoMenu;
    QMenu m_subtitleMenu;
    QMenu m_aspectMenu;
    QAction* m_originalAspect;
    EmptyWindowView* m_emptyView;
    QPointer<ShortcutListDialog> m_shortcutDialog;
    AddressHistory m_addressHistory;
    QString m_lastFolder;
};
