#include "application.h"
#include "filterlineedit.h"
#include "mainwindow.h"
#include "programdock.h"
#include "programlist.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Model = ProgramListModel;

ConfigFile& config()
{
    return Application::instance()->config();
}

QString dataFile(const QString& name)
{
    return ProgramList::defaultDataFolder() + QLatin1Char('/') + name;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList fileLines(const QString& name)
{
    QFile file(dataFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no file)")};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Every list file of the data folder gone.
void clearData()
{
    QDir(ProgramList::defaultDataFolder()).removeRecursively();
    QDir().mkpath(ProgramList::defaultDataFolder());
}

// The rows under parent: "text" for an entry, "text[children]" for the
// groups and sub-groups.
QString dump(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex())
{
    QStringList parts;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        QString text = index.data().toString();
        if (!parent.isValid() || model->hasChildren(index))
            text += QLatin1Char('[') + dump(model, index) + QLatin1Char(']');
        parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

QString dumpGroup(const ProgramList& list, Model::Group group)
{
    return dump(list.model(), list.groupIndex(group));
}

QStringList texts(const ProgramList& list, Model::Group group)
{
    QStringList names;
    const QModelIndex parent = list.groupIndex(group);
    for (int row = 0; row < list.model()->rowCount(parent); ++row)
        names << list.model()->index(row, 0, parent).data().toString();
    return names;
}

// Shown and active, so that it takes the keyboard focus.
bool activate(QWidget* window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// The first row, depth first, that shows text.
QModelIndex find(const QAbstractItemModel* model, const QString& text, const QModelIndex& parent = QModelIndex())
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == text)
            return index;
        const QModelIndex below = find(model, text, index);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

std::unique_ptr<ProgramList> shownList(int width = 320, int height = 520)
{
    auto list = std::make_unique<ProgramList>();
    list->resize(width, height);
    if (!activate(list.get()))
        return nullptr;
    return list;
}

// Opens the context menu on the row of index and returns its texts; with
// choose >= 0 that entry is then picked with the keyboard, otherwise the
// menu is closed. Empty when no menu opened.
QStringList contextMenu(ProgramList& list, const QModelIndex& index, int choose = -1)
{
    QStringList texts;
    list.scrollTo(index); // opens its group
    QObject guard; // no late look at some other menu
    QTimer::singleShot(0, &guard, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            texts << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
        if (choose < 0) {
            menu->close();
            return;
        }
        for (int i = 0; i <= choose; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QPoint pos = list.visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(list.viewport(), &event);
    return texts;
}

// One event of a drag of data over the row of index; whether the list took
// it, as a copy.
bool dragEvent(ProgramList& list, QEvent::Type type, const QMimeData* data, const QModelIndex& over)
{
    list.scrollTo(over);
    const QPoint pos = list.visualRect(over).center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    std::unique_ptr<QDropEvent> event;
    if (type == QEvent::DragEnter)
        event = std::make_unique<QDragEnterEvent>(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    else if (type == QEvent::DragMove)
        event = std::make_unique<QDragMoveEvent>(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    else
        event = std::make_unique<QDropEvent>(pos, actions, data, Qt::LeftButton, Qt::NoModifier);
    event->setDropAction(Qt::MoveAction);
    event->setAccepted(false);
    QApplication::sendEvent(list.viewport(), event.get());
    return event->isAccepted() && event->dropAction() == Qt::CopyAction;
}

// A drag of data that enters the list at the row of from and moves to the
// row of to: whether the list would take it there. With drop, it is
// dropped there, and whether the list took it.
bool drag(ProgramList& list, const QMimeData* data, const QModelIndex& from, const QModelIndex& to,
          bool drop = false)
{
    // The application sends moves and the drop only to the widget that
    // took the drag when it entered.
    if (!dragEvent(list, QEvent::DragEnter, data, from))
        return false;
    const bool taken = dragEvent(list, QEvent::DragMove, data, to);
    if (drop)
        return dragEvent(list, QEvent::Drop, data, to);
    QDragLeaveEvent leave;
    QApplication::sendEvent(list.viewport(), &leave);
    return taken;
}

QColor centreColour(const QModelIndex& index)
{
    return index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8);
}

const QByteArray kChannels = "#EXTM3U\n"
                             "#EXTINF:-1 group-title=\"News\",BBC News\nhttp://h/bbc\n"
                             "#EXTINF:-1,Weather\nhttp://h/weather\n"
                             "#EXTINF:-1 group-title=\"Sport\",Sky Sports\nhttp://h/sky\n"
                             "#EXTINF:-1 group-title=\"News\",CNN\nhttp://h/cnn\n"
                             "#EXTINF:-1,Cartoon Network\nhttp://h/cartoons\n"
                             "#EXTINF:-1 group-title=\"Sport\",Sport News\nhttp://h/sportnews\n";

} // namespace

class ProgramListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void groupsShowNewestFirst_data();
    void groupsShowNewestFirst();
    void historyAppends();
    void channelsUnderTheirGroups();
    void channelNumbersShowBesideTheNames();
    void realListsShowEveryChannel_data();
    void realListsShowEveryChannel();

    void contextMenuTexts();
    void renameEntry_data();
    void renameEntry();
    void deleteRemovesEveryCopy();
    void clearGroup();
    void favouritesByDrop();

    void filter_data();
    void filter();
    void filterKeepsRowsAndOpensGroups();

    void doubleClickPlaysEntriesOnly();
    void keysInTheWindow();
    void logosAreAskedForWhenShown();

    void dockAutoHideDelay_data();
    void dockAutoHideDelay();
    void dockHidesByItself();
    void dockFilterField();
};

void ProgramListTest::init()
{
    clearData();
    config().clearUserConfig();
    QVERIFY(config().updateUserConfigFile());
}

void ProgramListTest::groupsShowNewestFirst_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("group");
    QTest::newRow("favourites") << "favoritelist.txt" << int(Model::Favorite);
    QTest::newRow("history") << "historylist.txt" << int(Model::History);
    QTest::newRow("local files") << "localfileslist.txt" << int(Model::LocalFiles);
    QTest::newRow("disc images") << "diskimages.txt" << int(Model::DiskImages);
}

// The lists' files are oldest first; the tree shows the newest on top.
void ProgramListTest::groupsShowNewestFirst()
{
    QFETCH(QString, fileName);
    QFETCH(int, group);
    writeFile(dataFile(fileName), "A,/a\nB,/b\nC,/c\n");
    const auto list = shownList();
    QVERIFY(list);
    QCOMPARE(dump(list->model()),
             QString("Favorite[%1], History[%2], DLNA[], Local Files[%3], Disk Images[%4], IPTV[]")
                 .arg(group == Model::Favorite ? "C, B, A" : "")
                 .arg(group == Model::History ? "C, B, A" : "")
                 .arg(group == Model::LocalFiles ? "C, B, A" : "")
                 .arg(group == Model::DiskImages ? "C, B, A" : ""));
    const QModelIndex newest = list->model()->index(0, 0, list->groupIndex(Model::Group(group)));
    QCOMPARE(newest.data(Model::UrlRole).toString(), QString("/c"));
    QVERIFY(list->isExpanded(list->groupIndex(Model::Group(group))));
    // Every row has its picture from the resources.
    for (const QModelIndex& index : {newest, list->groupIndex(Model::Group(group))})
        QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).isNull());
}

void ProgramListTest::historyAppends()
{
    const auto list = shownList();
    QVERIFY(list);
    for (const char* name : {"A", "B", "C", "B"})
        list->appendHistoryProgram({name, QStringLiteral("/") + name, {}, {}});
    // Played again, B neither moves nor comes twice.
    QCOMPARE(dumpGroup(*list, Model::History), QString("C, B, A"));
    QCOMPARE(fileLines("historylist.txt"), QStringList({"A,/A", "B,/B", "C,/C"}));

    list->appendLocalPlayableFile({"clip.mkv", "/m/clip.mkv", {}, {}});
    list->appendDiskImageFile({"film.iso", "/m/film.iso", {}, {}});
    QCOMPARE(dumpGroup(*list, Model::LocalFiles), QString("clip.mkv"));
    QCOMPARE(dumpGroup(*list, Model::DiskImages), QString("film.iso"));
    QCOMPARE(fileLines("diskimages.txt"), QStringList({"film.iso,/m/film.iso"}));
}

void ProgramListTest::channelsUnderTheirGroups()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("tv.m3u"), kChannels);
    const auto list = shownList();
    QVERIFY(list);
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("tv.m3u")));
    // Groups in the order they first appear, channels in file order, those
    // without a group after the groups.
    QCOMPARE(dumpGroup(*list, Model::Iptv),
             QString("News[BBC News, CNN], Sport[Sky Sports, Sport News], Weather, Cartoon Network"));
    QCOMPARE(find(list->model(), "CNN").data(Model::UrlRole).toString(), QString("http://h/cnn"));
    ProgramListItem first;
    QVERIFY(list->getDefaultPlayProgram(first));
    QCOMPARE(first.name, QString("BBC News"));

    // Kept for the next start, and read back from there in the same shape.
    QVERIFY(list->updateIPTVChannelFile());
    ProgramList restarted;
    QCOMPARE(dumpGroup(restarted, Model::Iptv), dumpGroup(*list, Model::Iptv));

    // A list that cannot be read leaves the channels as they were.
    const QString before = dumpGroup(*list, Model::Iptv);
    QVERIFY(!list->loadIPTVChannelListFile(dir.filePath("missing.m3u")));
    QCOMPARE(dumpGroup(*list, Model::Iptv), before);
}

// A channel shows the number it is known by at the end of its row: its own,
// else its place in the whole list. Other entries show none.
void ProgramListTest::channelNumbersShowBesideTheNames()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("tv.m3u"), "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://h/1\n"
                                      "#EXTINF:-1 tvg-chno=\"40\" group-title=\"News\",Forty\nhttp://h/40\n"
                                      "#EXTINF:-1,Three\nhttp://h/3\n");
    writeFile(dataFile("favoritelist.txt"), "Fav,http://h/1\n");
    const auto list = shownList();
    QVERIFY(list);
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("tv.m3u")));
    const QAbstractItemModel* model = list->model();
    const QModelIndex one = find(model, "One");
    const QModelIndex forty = find(model, "Forty");
    const QModelIndex fav = find(model, "Fav");
    QCOMPARE(one.data(Model::NumberRole).toInt(), 1);
    QCOMPARE(forty.data(Model::NumberRole).toInt(), 40);
    QCOMPARE(find(model, "Three").data(Model::NumberRole).toInt(), 3);
    QVERIFY(!fav.data(Model::NumberRole).isValid());

    // Painted at the right end of the row, where a short name leaves the
    // row plain.
    const auto coloursAtTheEnd = [&](const QModelIndex& index) {
        const QRect row = list->visualRect(index);
        const QImage shot = list->viewport()->grab(QRect(row.right() - 40, row.top(), 40, row.height())).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                colours.insert(shot.pixel(x, y));
        return colours.size();
    };
    // The channel's group and the favourites open without the animation,
    // which would paint a picture of the rows instead of the rows.
    list->setAnimated(false);
    list->expand(find(model, "News"));
    list->expand(list->groupIndex(Model::Favorite));
    QTRY_VERIFY(list->visualRect(forty).height() > 0 && list->visualRect(fav).height() > 0);
    QVERIFY(list->viewport()->rect().contains(list->visualRect(forty)));
    QVERIFY(list->viewport()->rect().contains(list->visualRect(fav)));
    QVERIFY(coloursAtTheEnd(forty) > 2);
    QCOMPARE(coloursAtTheEnd(fav), 1);

    // A double click tells where the entry was chosen, then plays it.
    QList<QPair<Model::Group, int>> chosen;
    QObject::connect(list.get(), &ProgramList::entryChosen,
                     [&](Model::Group group, int position) { chosen.append({group, position}); });
    QSignalSpy played(list.get(), &ProgramList::stopStartPlaySignal);
    // The view takes a double click on the row the press before was on.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(forty).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(forty).center());
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.first().first, Model::Iptv);
    QCOMPARE(chosen.first().second, 1);
    QCOMPARE(played.size(), 1);
}

void ProgramListTest::realListsShowEveryChannel_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("channel");
    QTest::newRow("world") << "freetv_playlist.m3u8" << "Belarus" << QStringLiteral(u"Первый Информацыйнный");
    QTest::newRow("china") << "freetv_playlist_china.m3u8" << "China" << QStringLiteral(u"CCTV-1 综合");
    QTest::newRow("japan") << "freetv_playlist_japan.m3u8" << QStringLiteral(u"日本 / Japan")
                           << QStringLiteral(u"NHK総合 (東京)");
}

void ProgramListTest::realListsShowEveryChannel()
{
    QFETCH(QString, fileName);
    QFETCH(QString, group);
    QFETCH(QString, channel);
    const QString path = QStringLiteral(ZENTAVO_REAL_M3U) + QLatin1Char('/') + fileName;
    QVERIFY2(QFile::exists(path), qPrintable(path));

    // Counted from the bytes: "#EXTINF" lines followed by an address.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    int expected = 0;
    for (int i = 0; i + 1 < lines.size(); ++i)
        expected += lines.at(i).startsWith("#EXTINF") && lines.at(i + 1).contains("://");

    const auto list = shownList();
    QVERIFY(list);
    QVERIFY(list->loadIPTVChannelListFile(path));
    const QAbstractItemModel* model = list->model();
    const QModelIndex iptv = list->groupIndex(Model::Iptv);
    // Per group, what the tree shows and what the list holds, in order.
    QMap<QString, QStringList> shown;
    QStringList groupOrder;
    int count = 0;
    for (int row = 0; row < model->rowCount(iptv); ++row) {
        const QModelIndex index = model->index(row, 0, iptv);
        const bool subGroup = model->hasChildren(index);
        const QString name = subGroup ? index.data().toString() : QString();
        if (subGroup)
            groupOrder << name;
        const int channels = subGroup ? model->rowCount(index) : 1;
        for (int i = 0; i < channels; ++i) {
            const QModelIndex entry = subGroup ? model->index(i, 0, index) : index;
            shown[name] << entry.data().toString() + " " + entry.data(Model::UrlRole).toString();
            ++count;
        }
    }
    QCOMPARE(count, expected);
    QMap<QString, QStringList> listed;
    QStringList firstSeen;
    for (const ProgramListItem& item : list->programLists().iptvChannels()) {
        listed[item.group] << item.name + " " + item.url;
        if (!item.group.isEmpty() && !firstSeen.contains(item.group))
            firstSeen << item.group;
    }
    QCOMPARE(groupOrder, firstSeen);
    QCOMPARE(shown, listed);
    QVERIFY2(shown.value(group).join('\n').contains(channel + " "), qPrintable(channel));
}

void ProgramListTest::contextMenuTexts()
{
    writeFile(dataFile("localfileslist.txt"), "Rock & Roll.mkv,/m/rock.mkv\n");
    const auto list = shownList();
    QVERIFY(list);
    const QModelIndex group = list->groupIndex(Model::LocalFiles);
    const QModelIndex entry = list->model()->index(0, 0, group);
    // A "&" in a name shows as itself, not as a shortcut mark.
    QCOMPARE(contextMenu(*list, entry),
             QStringList({"Delete Rock && Roll.mkv", "Rename Rock && Roll.mkv"}));
    QCOMPARE(contextMenu(*list, group), QStringList({"Clear Local Files"}));
    QCOMPARE(contextMenu(*list, list->groupIndex(Model::Dlna)), QStringList({"Clear DLNA (disabled)"}));
    // Below the last row there is nothing to act on.
    const QPoint empty(10, list->viewport()->height() - 2);
    QVERIFY(!list->indexAt(empty).isValid());
    QContextMenuEvent event(QContextMenuEvent::Mouse, empty, list->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(list->viewport(), &event);
    QVERIFY(!event.isAccepted());
}

void ProgramListTest::renameEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("tree"); // the Favorite group afterwards, empty when refused
    QTest::addColumn<QStringList>("file"); // favoritelist.txt afterwards
    const QStringList before = {"Old\\, Name,http://a", "Other,http://o", "Old\\, Name,http://a"};
    QTest::newRow("plain") << "New,http://b" << QStringList({"New", "Other", "New"})
                           << QStringList({"New,http://b", "Other,http://o", "New,http://b"});
    QTest::newRow("commas escaped") << "A\\, B,http://b?x=1\\,2" << QStringList({"A, B", "Other", "A, B"})
                                    << QStringList({"A\\, B,http://b?x=1\\,2", "Other,http://o",
                                                    "A\\, B,http://b?x=1\\,2"});
    QTest::newRow("no comma") << "New http://b" << QStringList() << before;
    QTest::newRow("two commas") << "New,http://b,x" << QStringList() << before;
    QTest::newRow("unescaped comma in name") << "A, B,http://b" << QStringList() << before;
}

// The editor shows "name,address" with commas escaped; exactly two fields
// rename every copy of the entry, anything else keeps the editor open.
void ProgramListTest::renameEntry()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, file);
    writeFile(dataFile("favoritelist.txt"), "Old\\, Name,http://a\nOther,http://o\nOld\\, Name,http://a\n");
    const auto list = shownList();
    QVERIFY(list);
    const QStringList before = {"Old, Name", "Other", "Old, Name"};
    QCOMPARE(texts(*list, Model::Favorite), before);
    const QModelIndex entry = list->model()->index(0, 0, list->groupIndex(Model::Favorite));
    QCOMPARE(contextMenu(*list, entry, 1).value(1), QString("Rename Old, Name"));

    QPointer<QLineEdit> editor = list->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCoreApplication::processEvents();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->text(), QString("Old\\, Name,http://a"));
    QCOMPARE(editor->selectedText(), QString("Old\\, Name"));
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    QCOMPARE(editor->text(), typed);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();

    if (tree.isEmpty()) {
        // Refused: still open, nothing changed; Escape gives up.
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(texts(*list, Model::Favorite), before);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!editor);
        QCOMPARE(texts(*list, Model::Favorite), before);
    } else {
        QTRY_VERIFY(!editor);
        QCOMPARE(texts(*list, Model::Favorite), tree);
    }
    QCOMPARE(fileLines("favoritelist.txt"), file);
}

void ProgramListTest::deleteRemovesEveryCopy()
{
    writeFile(dataFile("favoritelist.txt"), "Twin,http://t\nOther,http://o\nTwin,http://t\nTwin,http://elsewhere\n");
    QTemporaryDir dir;
    writeFile(dir.filePath("tv.m3u"), kChannels);
    const auto list = shownList();
    QVERIFY(list);
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("tv.m3u")));
    QVERIFY(list->updateIPTVChannelFile());

    const QModelIndex twin = list->model()->index(1, 0, list->groupIndex(Model::Favorite));
    QCOMPARE(twin.data(Model::UrlRole).toString(), QString("http://t"));
    QCOMPARE(contextMenu(*list, twin, 0).value(0), QString("Delete Twin"));
    // Both copies with this address go; the same name elsewhere stays.
    QCOMPARE(dumpGroup(*list, Model::Favorite), QString("Twin, Other"));
    QCOMPARE(fileLines("favoritelist.txt"), QStringList({"Other,http://o", "Twin,http://elsewhere"}));

    // A channel in a sub-group: the channel list file keeps the others,
    // with their groups.
    contextMenu(*list, find(list->model(), "CNN"), 0);
    QCOMPARE(dumpGroup(*list, Model::Iptv),
             QString("News[BBC News], Sport[Sky Sports, Sport News], Weather, Cartoon Network"));
    QCOMPARE(fileLines("iptvlist.txt").size(), 5);
    QVERIFY(!fileLines("iptvlist.txt").join('\n').contains("cnn"));
    QVERIFY(fileLines("iptvlist.txt").contains("BBC News,http://h/bbc,News"));
}

void ProgramListTest::clearGroup()
{
    writeFile(dataFile("historylist.txt"), "A,/a\nB,/b\n");
    writeFile(dataFile("favoritelist.txt"), "F,/f\n");
    const auto list = shownList();
    QVERIFY(list);
    QCOMPARE(contextMenu(*list, list->groupIndex(Model::History), 0), QStringList({"Clear History"}));
    QCOMPARE(dumpGroup(*list, Model::History), QString());
    QCOMPARE(fileLines("historylist.txt"), QStringList());
    QVERIFY(QFile::exists(dataFile("historylist.txt")));
    QCOMPARE(dumpGroup(*list, Model::Favorite), QString("F"));
    // Nothing left to come back at the next start.
    ProgramList restarted;
    QCOMPARE(dumpGroup(restarted, Model::History), QString());
}

// Entries dropped onto the Favorite row are copied there, and only there.
void ProgramListTest::favouritesByDrop()
{
    writeFile(dataFile("favoritelist.txt"), "Kept,http://k\n");
    writeFile(dataFile("historylist.txt"), "Seen,http://s\n");
    QTemporaryDir dir;
    writeFile(dir.filePath("tv.m3u"), kChannels);
    const auto list = shownList();
    QVERIFY(list);
    // Without a real pointer, scrolling near the edges would follow
    // wherever the pointer happens to be.
    list->setAutoScroll(false);
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("tv.m3u")));
    list->expand(find(list->model(), "News"));
    const QModelIndex cnn = find(list->model(), "CNN");
    const QModelIndex favorite = list->groupIndex(Model::Favorite);
    const QModelIndex favoriteEntry = list->model()->index(0, 0, favorite);
    const QModelIndex history = list->groupIndex(Model::History);

    std::unique_ptr<QMimeData> data(list->model()->mimeData({cnn}));
    QVERIFY(data);
    QVERIFY(drag(*list, data.get(), cnn, favorite));
    QVERIFY(!drag(*list, data.get(), cnn, favoriteEntry));
    QVERIFY(!drag(*list, data.get(), cnn, history));
    QVERIFY(!drag(*list, data.get(), cnn, history, true));
    QVERIFY(!drag(*list, data.get(), cnn, favoriteEntry, true));
    QCOMPARE(dumpGroup(*list, Model::Favorite), QString("Kept"));

    QVERIFY(drag(*list, data.get(), cnn, favorite, true));
    QVERIFY(drag(*list, data.get(), cnn, favorite, true));
    QCOMPARE(dumpGroup(*list, Model::Favorite), QString("CNN, CNN, Kept"));
    QCOMPARE(fileLines("favoritelist.txt"),
             QStringList({"Kept,http://k", "CNN,http://h/cnn,News", "CNN,http://h/cnn,News"}));
    // A copy: the channel is still where it was.
    QVERIFY(dumpGroup(*list, Model::Iptv).contains("CNN"));

    // Two entries dragged together; groups in the selection are left out.
    const QModelIndex seen = list->model()->index(0, 0, history);
    data.reset(list->model()->mimeData({seen, history, find(list->model(), "Weather")}));
    QVERIFY(drag(*list, data.get(), seen, favorite, true));
    QCOMPARE(dumpGroup(*list, Model::Favorite), QString("Weather, Seen, CNN, CNN, Kept"));

    // Anything else dragged in (files, say) is the window's business.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/m/clip.mkv")});
    QVERIFY(!dragEvent(*list, QEvent::DragEnter, &files, favorite));

    // Seventy channels at once: all of them come, none of the user's own go.
    QByteArray many = "#EXTM3U\n";
    for (int i = 0; i < 70; ++i)
        many += QString("#EXTINF:-1,Many %1\nhttp://h/many%1\n").arg(i).toUtf8();
    writeFile(dir.filePath("many.m3u"), many);
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("many.m3u")));
    const QModelIndex iptv = list->groupIndex(Model::Iptv);
    QModelIndexList channels;
    for (int row = 0; row < list->model()->rowCount(iptv); ++row)
        channels << list->model()->index(row, 0, iptv);
    QCOMPARE(channels.size(), 70);
    data.reset(list->model()->mimeData(channels));
    QVERIFY(drag(*list, data.get(), channels.first(), favorite, true));
    const QStringList favourites = texts(*list, Model::Favorite);
    QCOMPARE(favourites.size(), 75);
    QCOMPARE(favourites.mid(70), QStringList({"Weather", "Seen", "CNN", "CNN", "Kept"}));
    QCOMPARE(fileLines("favoritelist.txt").size(), 75);
}

void ProgramListTest::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tree");
    const QString all = "Favorite[Morning NEWS], History[Cartoons], DLNA[], Local Files[], Disk Images[], "
                        "IPTV[News[BBC News, CNN], Sport[Sky Sports, Sport News], Weather, Cartoon Network]";
    QTest::newRow("none") << "" << all;
    QTest::newRow("lower case") << "news"
                                << "Favorite[Morning NEWS], History[], DLNA[], Local Files[], Disk Images[], "
                                   "IPTV[News[BBC News], Sport[Sport News]]";
    QTest::newRow("upper case") << "NEWS"
                                << "Favorite[Morning NEWS], History[], DLNA[], Local Files[], Disk Images[], "
                                   "IPTV[News[BBC News], Sport[Sport News]]";
    // The group's own name does not count, only the channels'.
    QTest::newRow("word inside") << "artoon"
                                 << "Favorite[], History[Cartoons], DLNA[], Local Files[], Disk Images[], "
                                    "IPTV[Cartoon Network]";
    QTest::newRow("nothing") << "zzz" << "Favorite[], History[], DLNA[], Local Files[], Disk Images[], IPTV[]";
}

// Typed into the dock's field one key at a time, then erased again.
void ProgramListTest::filter()
{
    QFETCH(QString, text);
    QFETCH(QString, tree);
    writeFile(dataFile("favoritelist.txt"), "Morning NEWS,http://m\n");
    writeFile(dataFile("historylist.txt"), "Cartoons,http://c\n");
    QTemporaryDir dir;
    writeFile(dir.filePath("tv.m3u"), kChannels);
    ProgramDock dock;
    dock.resize(320, 520);
    QVERIFY(activate(&dock));
    ProgramList* list = dock.programList();
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("tv.m3u")));
    const QString all = dump(list->model());

    QTest::mouseClick(dock.filterLineEdit(), Qt::LeftButton);
    QTest::keyClicks(dock.filterLineEdit(), text);
    QCOMPARE(dump(list->model()), tree);
    for (int i = 0; i < text.size(); ++i)
        QTest::keyClick(dock.filterLineEdit(), Qt::Key_Backspace);
    QCOMPARE(dump(list->model()), all);
}

void ProgramListTest::filterKeepsRowsAndOpensGroups()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("tv.m3u"), kChannels);
    const auto list = shownList();
    QVERIFY(list);
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("tv.m3u")));
    const QModelIndex sport = find(list->model(), "Sport");
    list->expand(sport);
    list->setCurrentIndex(find(list->model(), "Sport News"));
    QVERIFY(!list->isExpanded(find(list->model(), "News")));

    // While filtering, every group that shows is open and the current row
    // stays the same channel, wherever it moved.
    list->filterItems("news");
    QCOMPARE(list->currentIndex().data().toString(), QString("Sport News"));
    QVERIFY(list->isExpanded(find(list->model(), "News")));
    QVERIFY(list->isExpanded(find(list->model(), "Sport")));
    list->filterItems("sport news");
    QCOMPARE(list->currentIndex().data().toString(), QString("Sport News"));

    // Cleared, the groups are as they were before.
    list->filterItems(QString());
    QCOMPARE(list->currentIndex().data().toString(), QString("Sport News"));
    QVERIFY(!list->isExpanded(find(list->model(), "News")));
    QVERIFY(list->isExpanded(find(list->model(), "Sport")));

    // A channel list loaded while filtering is filtered too.
    list->filterItems("sky");
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("tv.m3u")));
    QCOMPARE(dumpGroup(*list, Model::Iptv), QString("Sport[Sky Sports]"));
    QVERIFY(list->isExpanded(find(list->model(), "Sport")));
}

void ProgramListTest::doubleClickPlaysEntriesOnly()
{
    writeFile(dataFile("historylist.txt"), "First,http://1\nSecond,http://2\n");
    const auto list = shownList();
    QVERIFY(list);
    QSignalSpy played(list.get(), &ProgramList::stopStartPlaySignal);
    const QModelIndex history = list->groupIndex(Model::History);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(history).center());
    QCOMPARE(played.size(), 0);
    list->expand(history);
    const QModelIndex second = list->model()->index(0, 0, history);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    QCOMPARE(played.size(), 0);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    QCOMPARE(played.size(), 1);
    QCOMPARE(played.first(), QVariantList({"Second", "http://2"}));
}

// In the window, keys typed into the list move through it and play, and
// the window's own shortcuts keep still.
void ProgramListTest::keysInTheWindow()
{
    config()["user.programdock.timeout"] = "100";
    writeFile(dataFile("historylist.txt"), "Alpha,/nowhere/alpha.mkv\nBravo,/nowhere/bravo.mkv\n"
                                           "Charlie,/nowhere/charlie.mkv\n");
    MainWindow window;
    QVERIFY(activate(&window));
    ProgramDock* dock = window.programDock();
    dock->show();
    ProgramList* list = dock->programList();
    QTRY_VERIFY(list->isVisible());
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    list->setCurrentIndex(list->groupIndex(Model::History));

    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().data().toString(), QString("Charlie"));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().data().toString(), QString("Bravo"));
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->currentIndex(), list->groupIndex(Model::Iptv));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex(), list->groupIndex(Model::Iptv));
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->currentIndex(), list->groupIndex(Model::Favorite));
    // Everything fits in one page: a page down is the last row, a page up the first.
    QTest::keyClick(list, Qt::Key_PageDown);
    QCOMPARE(list->currentIndex(), list->groupIndex(Model::Iptv));
    QTest::keyClick(list, Qt::Key_PageUp);
    QCOMPARE(list->currentIndex(), list->groupIndex(Model::Favorite));
    QTest::keyClick(list, Qt::Key_A);
    QCOMPARE(list->currentIndex().data().toString(), QString("Alpha"));

    // Nor do the window's shortcuts of the kind that actions carry.
    QAction action(&window);
    action.setShortcut(Qt::Key_G);
    window.addAction(&action);
    QSignalSpy triggered(&action, &QAction::triggered);
    QTest::keyClick(list, Qt::Key_G);
    QCOMPARE(triggered.size(), 0);

    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(window.windowTitle(), MainWindow::getProgramTitleString("Alpha"));
    QCOMPARE(window.currentPlayURL(), QString("/nowhere/alpha.mkv"));

    // Escape, which the list has no use for, does not leave full screen.
    window.showFullScreen();
    QTRY_VERIFY(window.isFullScreen());
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Escape);
    QTest::qWait(200);
    QVERIFY(window.isFullScreen());

    // Elsewhere, the same keys work.
    window.setFocus();
    QTRY_VERIFY(window.hasFocus());
    QTest::keyClick(&window, Qt::Key_G);
    QCOMPARE(triggered.size(), 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTRY_VERIFY(!window.isFullScreen());
}

// Entries ask for their logo when they come into sight, once per logo, and
// show it once it is given.
void ProgramListTest::logosAreAskedForWhenShown()
{
    QByteArray m3u = "#EXTM3U\n";
    for (int i = 0; i < 300; ++i)
        m3u += QStringLiteral("#EXTINF:-1 tvg-logo=\"http://logo/%1\",Channel %2\nhttp://h/%2\n")
                   .arg(i < 2 ? 0 : i)
                   .arg(i)
                   .toUtf8();
    m3u += "#EXTINF:-1,No logo\nhttp://h/none\n";
    QTemporaryDir dir;
    writeFile(dir.filePath("tv.m3u"), m3u);
    const auto list = shownList(320, 300);
    QVERIFY(list);
    QSignalSpy wanted(list.get(), &ProgramList::logoWanted);
    QVERIFY(list->loadIPTVChannelListFile(dir.filePath("tv.m3u")));
    QTRY_VERIFY(wanted.size() > 0);
    QTest::qWait(100);
    QStringList asked;
    for (const QVariantList& call : wanted)
        asked << call.at(0).toString();
    // Channels 0 and 1 share a logo; only the rows in sight ask.
    QCOMPARE(asked.first(), QString("http://logo/0"));
    QVERIFY(!asked.contains("http://logo/1"));
    QVERIFY2(asked.size() < 30, qPrintable(asked.join(' ')));
    QCOMPARE(asked.removeDuplicates(), 0);

    const QModelIndex first = find(list->model(), "Channel 0");
    const QModelIndex second = find(list->model(), "Channel 1");
    const QColor plain = centreColour(first);
    QCOMPARE(centreColour(find(list->model(), "No logo")), plain);
    QPixmap red(40, 40);
    red.fill(Qt::red);
    list->setLogo("http://logo/0", red);
    QCOMPARE(centreColour(first), QColor(Qt::red));
    QCOMPARE(centreColour(second), QColor(Qt::red));
    QCOMPARE(centreColour(find(list->model(), "Channel 2")), plain);

    // Scrolled to the end, the last rows ask, and nothing asks twice.
    wanted.clear();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QTRY_VERIFY(!wanted.isEmpty());
    QTest::qWait(100);
    asked.clear();
    for (const QVariantList& call : wanted)
        asked << call.at(0).toString();
    QVERIFY2(asked.contains("http://logo/299"), qPrintable(asked.join(' ')));
    QVERIFY(!asked.contains("http://logo/0"));
    QVERIFY(asked.size() < 30);

    // A request the loader gave up is made again when the entry shows again.
    wanted.clear();
    list->forgetLogoRequest("http://logo/299");
    list->viewport()->update();
    QTRY_VERIFY(!wanted.isEmpty());
    QTest::qWait(100);
    QCOMPARE(wanted.size(), 1);
    QCOMPARE(wanted.first().at(0).toString(), QString("http://logo/299"));
}

void ProgramListTest::dockAutoHideDelay_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("seconds");
    QTest::newRow("unset") << "" << 3;
    QTest::newRow("default") << "default" << 3;
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("hundred") << "100" << 100;
    QTest::newRow("too long") << "250" << 3;
    QTest::newRow("zero") << "0" << 3;
    QTest::newRow("text") << "abc" << 3;
}

void ProgramListTest::dockAutoHideDelay()
{
    QFETCH(QString, value);
    QFETCH(int, seconds);
    config()["user.programdock.timeout"] = value;
    ProgramDock dock;
    QCOMPARE(dock.getAutoHideTimeoutSeconds(), static_cast<unsigned long>(seconds));
    dock.show();
    QVERIFY(dock.autoHideTimer().isActive());
    QCOMPARE(dock.autoHideTimer().interval(), seconds * 1000);
}

void ProgramListTest::dockHidesByItself()
{
    config()["user.programdock.timeout"] = "1";
    // Out of the pointer's way: only the events sent here count.
    QCursor::setPos(1270, 710);
    ProgramDock dock;
    dock.setGeometry(0, 0, 200, 300);
    QSignalSpy status(&dock, &ProgramDock::visibleStatus);
    QElapsedTimer shown;
    shown.start();
    dock.show();
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.last(), QVariantList({true}));
    QTRY_VERIFY_WITH_TIMEOUT(!dock.isVisible(), 3000);
    QVERIFY2(shown.elapsed() >= 900, qPrintable(QString::number(shown.elapsed())));
    QCOMPARE(status.last(), QVariantList({false}));

    // With the pointer over it, it stays; once it leaves, the full delay
    // starts again.
    dock.show();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&dock, &enter);
    QVERIFY(!dock.autoHideTimer().isActive());
    QTest::qWait(1500);
    QVERIFY(dock.isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&dock, &leave);
    QVERIFY(dock.autoHideTimer().isActive());
    QCOMPARE(dock.autoHideTimer().interval(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(!dock.isVisible(), 3000);

    // Not while a filter is being typed: it waits for the field to let go.
    QVERIFY(activate(&dock));
    dock.filterLineEdit()->setFocus();
    QTRY_VERIFY(dock.filterLineEdit()->hasFocus());
    QTest::qWait(1500);
    QVERIFY(dock.isVisible());
    dock.programList()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!dock.isVisible(), 3000);
}

void ProgramListTest::dockFilterField()
{
    writeFile(dataFile("historylist.txt"), "Cartoons,http://c\nNews,http://n\n");
    ProgramDock dock;
    dock.resize(320, 520);
    ProgramList* list = dock.programList();
    FilterLineEdit* field = dock.filterLineEdit();
    QCOMPARE(field->text(), QString("Searching ..."));
    QCOMPARE(dumpGroup(*list, Model::History), QString("News, Cartoons"));
    QCOMPARE(field->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(activate(&dock));

    QSignalSpy clicked(field, &FilterLineEdit::clicked);
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(field->text(), QString());
    QTest::keyClicks(field, "car");
    QCOMPARE(dumpGroup(*list, Model::History), QString("Cartoons"));

    // Into the list: the filter stays, and stays applied.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->groupIndex(Model::Dlna)).center());
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(field->text(), QString("car"));
    QCOMPARE(dumpGroup(*list, Model::History), QString("Cartoons"));

    // Back into the field: emptied, everything shows; left empty, the
    // prompt comes back and filters nothing.
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(field->text(), QString());
    QCOMPARE(dumpGroup(*list, Model::History), QString("News, Cartoons"));
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(field->text(), QString("Searching ..."));
    QCOMPARE(dumpGroup(*list, Model::History), QString("News, Cartoons"));
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    Application app(argc, argv);
    ProgramListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programlist.moc"
