// A provider account in the program itself, as a user meets it: added in
// the preferences (no secret store answers, so its password goes into the
// private file), its categories read from the dock on the screen, a live
// channel heard, an episode heard running into the next one, a film left
// part-way and played again from where it was, and the password nowhere the
// program wrote or showed.

#include "e2ekit.h"

#include "providerapiserver.h"
#include "testmedia.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

class AccountsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void accountAddedBrowsedAndPlayed();
};

void AccountsTest::init()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    SKIP_WITHOUT_OCR();
}

namespace {

// Where `words` show in the dock (the window's left part, clear of the
// messages over the picture), read until they do (or ms pass).
QRect waitForWords(const Player& player, const QString& words, int ms)
{
    QRect found;
    waitUntil(
        [&] {
            const QImage shown = player.grab();
            found = ScreenText::find(shown, QRect(0, 0, shown.width() * 3 / 8, shown.height()), words);
            return !found.isEmpty();
        },
        ms);
    return found;
}

QString waitForWindow(const QString& title, int ms)
{
    QString window;
    waitUntil([&] { return !(window = windowNamed(title)).isEmpty(); }, ms);
    return window;
}

void clickOnScreen(const QPoint& point, int button = 1)
{
    runTool("xdotool", {"mousemove", QString::number(point.x()), QString::number(point.y())});
    runTool("xdotool", {"click", QString::number(button)});
}

// The pointer where no window of the program opens and no dock comes out:
// the bottom right corner of the screen, past the window.
void pointerAside()
{
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    runTool("xdotool", {"mousemove", QString::number(whole.right() - 5), QString::number(whole.bottom() - 5)});
}

// What the test server serves: a steady tone for each episode, so the
// recording tells which one plays, and for the film a tone that changes
// every second, so it tells where the film is.
constexpr int kFirstEpisodeHz = 550;
constexpr int kSecondEpisodeHz = 880;

QString episode(const QString& name, int frequency)
{
    return TestMedia::makeOrWarn(name, TestMedia::plainPicture("0x203080", 320, 240, 25, 5)
                                           + TestMedia::sineTone(frequency, 48000, 5)
                                           + QStringList{"-c:v", "libx264", "-g", "25", "-c:a", "aac"});
}

QString film()
{
    return TestMedia::makeOrWarn("e2e-account-film.mkv",
                                 TestMedia::plainPicture("0x203080", 320, 240, 25, 30) + TestMedia::steppingTone(30)
                                     + QStringList{"-c:v", "libx264", "-g", "25", "-c:a", "pcm_s16le"});
}

// The preferences, from the picture's context menu, as a user opens them.
QString openPreferences(Player& player)
{
    const QRect window = player.geometry();
    // Above the empty window's buttons: a click there is the picture's.
    const QPoint point(window.center().x(), window.top() + window.height() / 4);
    clickOnScreen(point, 3);
    // The menu opens beside the pointer, above or below it.
    const QRect item = waitForWordsOnScreen("Preferences…", 20000,
                                            QRect(point.x() - 10, 0, 330, QGuiApplication::primaryScreen()->size().height()));
    if (item.isEmpty())
        return QString();
    clickOnScreen(item.center());
    pointerAside();
    return waitForWindow("Preferences", 20000);
}

bool heard(int frequency, int ms)
{
    return waitUntil([frequency] { return std::fabs(frequencyNow() - frequency) < 5; }, ms);
}

} // namespace

void AccountsTest::accountAddedBrowsedAndPlayed()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zentavo-no-bus");
    QTemporaryDir media;
    const QString filmFile = film();
    QVERIFY(!filmFile.isEmpty());
    QVERIFY(QFile::copy(toneMedium("e2e-account-live.ts", 440, 30), media.filePath("live-101.ts")));
    QVERIFY(QFile::copy(filmFile, media.filePath("movie-201.mkv")));
    QVERIFY(QFile::copy(episode("e2e-account-episode-1.mp4", kFirstEpisodeHz), media.filePath("episode-401.mp4")));
    QVERIFY(QFile::copy(episode("e2e-account-episode-2.mp4", kSecondEpisodeHz), media.filePath("episode-402.mp4")));
    ProviderApiServer server;
    QString error;
    ZENTAVO_REQUIRE(server.start(QStringLiteral("normal"), media.path(), {}, &error), error);
    const QByteArray password(ProviderApiServer::kPassword);
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(password));

    QTemporaryDir home;
    // The dock stays up while the test reads it; the toolkit's own look
    // reads best (dark print on white).
    QVERIFY(writeUserConfig(base(home), "programdock.timeout=100\ntheme=system\nprogram_dock.auto_show=1\n"));

    Player player(home.path());
    QVERIFY(player.start({"--verbose"}));

    // The account added in the IPTV tab of the preferences.
    const QString preferences = openPreferences(player);
    if (preferences.isEmpty())
        screenShot().save(QDir::temp().filePath("zentavo-e2e-accounts-menu.png"));
    QVERIFY2(!preferences.isEmpty(), "no preferences dialog");
    const QRect place = windowPlace(preferences);
    const QRect tab = waitForWordsOnScreen("IPTV", 20000, place);
    QVERIFY2(!tab.isEmpty(), "no IPTV tab");
    clickOnScreen(tab.center());
    const QRect add = waitForWordsOnScreen("Add account…", 20000, place);
    if (add.isEmpty())
        screenShot().save(QDir::temp().filePath("zentavo-e2e-accounts-iptv.png"));
    QVERIFY2(!add.isEmpty(), "no Add account button");
    clickOnScreen(add.center());
    pointerAside();
    const QString dialog = waitForWindow("Add account", 20000);
    QVERIFY2(!dialog.isEmpty(), "no account dialog");
    runTool("xdotool", {"windowfocus", "--sync", dialog});
    // Name, server, user name and password, one field after the other;
    // Return in the last one is OK.
    const QStringList fields{"Harbour TV", server.address().toString(), QString::fromLatin1(ProviderApiServer::kUser),
                             QString::fromLatin1(password)};
    for (const QString& text : fields) {
        runTool("xdotool", {"type", "--delay", "15", text});
        runTool("xdotool", {"key", text == fields.last() ? "Return" : "Tab"});
    }
    QVERIFY2(waitUntil([&] { return windowNamed("Add account").isEmpty(); }, 20000), "the account dialog stays");
    // Tried at once: the account's state under its row.
    const QRect state = waitForWordsOnScreen("connections in", 30000, place);
    if (state.isEmpty())
        screenShot().save(QDir::temp().filePath("zentavo-e2e-accounts-added.png"));
    QVERIFY2(!state.isEmpty(), "the new account's state is not shown");
    runTool("xdotool", {"windowfocus", "--sync", preferences});
    runTool("xdotool", {"key", "Escape"});
    QVERIFY(waitUntil([&] { return windowNamed("Preferences").isEmpty(); }, 20000));

    // The pointer at the left edge brings the dock out, the new account in it.
    player.pointTo(10, 120);
    QRect row = waitForWords(player, "Harbour TV", 30000);
    if (row.isEmpty())
        player.showLog(40);
    QVERIFY2(!row.isEmpty(), "the account is not in the dock");
    for (const QStringList& path : {QStringList{"Harbour TV", "Live", "News"}, QStringList{"Films"}}) {
        for (const QString& words : path) {
            row = waitForWords(player, words, 20000);
            QVERIFY2(!row.isEmpty(), qPrintable(words + " is not in the dock"));
            player.doubleClick(row.center());
        }
    }
    // The categories read from the screen, films fetched when opened.
    QVERIFY(!waitForWords(player, "Sport", 20000).isEmpty());
    QVERIFY(!waitForWords(player, "Drama", 20000).isEmpty());
    QVERIFY(server.requests().filter("get_vod_streams").isEmpty());

    // A live channel heard.
    row = waitForWords(player, "Alpha News", 20000);
    QVERIFY2(!row.isEmpty(), "the channel is not in the dock");
    player.doubleClick(row.center());
    QVERIFY2(heard(440, 20000), "the channel is not heard");
    QVERIFY(server.requests().contains("/live/alice/" + QString::fromLatin1(encoded) + "/101.ts")
            || server.requests().contains("/live/alice/" + QString::fromLatin1(password) + "/101.ts"));

    // Live folded away, the film's category and the series' first season
    // opened, so that both rows are at hand.
    row = waitForWords(player, "Live", 20000);
    const QRect films = waitForWords(player, "Films", 20000);
    player.doubleClick(row.center());
    QVERIFY2(waitUntil([&] { return waitForWords(player, "Films", 20000).bottom() < films.top(); }, 20000),
             "Live does not fold");
    row = waitForWords(player, "Drama", 20000);
    player.doubleClick(row.center());
    const QRect filmRow = waitForWords(player, "The Long Walk", 20000);
    QVERIFY2(!filmRow.isEmpty(), "the film is not in the dock");
    QCOMPARE(server.requests().filter("get_vod_streams").size(), 1);
    for (const QString& words : QStringList{"Series", "Mystery", "Fog Valley", "Season 1"}) {
        row = waitForWords(player, words, 20000);
        if (row.isEmpty())
            player.grab().save(QDir::temp().filePath("zentavo-e2e-accounts-series.png"));
        QVERIFY2(!row.isEmpty(), qPrintable(words + " is not in the dock"));
        player.doubleClick(row.center());
    }
    // The episodes' names are cut short in a narrow dock: the first one is
    // the row under "Season 1" (found before it was chosen: a chosen row's
    // light print on blue does not read), the second the next, then
    // "Season 2".
    const QRect season1 = row;
    const QRect season2 = waitForWords(player, "Season 2", 20000);
    if (season2.isEmpty())
        player.grab().save(QDir::temp().filePath("zentavo-e2e-accounts-series.png"));
    QVERIFY2(!season2.isEmpty(), "the first season does not open");
    const int pitch = (season2.center().y() - season1.center().y()) / 3;
    QVERIFY2(pitch > 10, qPrintable(QString::number(pitch)));
    const QPoint firstEpisode(season1.center().x() + 20, season1.center().y() + pitch);

    // The film played a few seconds, then left for the first episode.
    player.doubleClick(filmRow.center());
    int left = -1;
    QVERIFY2(waitUntil([&] { return (left = secondNow()) >= 5; }, 30000),
             qPrintable(QString("the film is not heard going on (second %1)").arg(left)));
    player.doubleClick(firstEpisode);
    // The first episode, then the next one on its own.
    const bool first = heard(kFirstEpisodeHz, 20000);
    if (!first)
        player.showLog(40);
    QVERIFY2(first, "the first episode is not heard");
    QVERIFY2(heard(kSecondEpisodeHz, 20000), "the next episode does not follow");
    // The film again: on from where it was left, not from its start.
    player.doubleClick(filmRow.center());
    int resumed = -1;
    QVERIFY2(waitUntil([&] { return (resumed = secondNow()) >= 0; }, 20000), "the film is not heard again");
    QVERIFY2(resumed >= left && resumed <= left + 5,
             qPrintable(QString("left at second %1, played again from second %2").arg(left).arg(resumed)));

    // The password is neither shown nor in the window's title.
    bool read = false;
    const QString shown = player.screenText(&read);
    QVERIFY(read);
    QVERIFY(!shown.contains(QString::fromLatin1(password)));
    QVERIFY(!player.title().contains(QString::fromLatin1(password)));
    // Keys typed while the list has the focus are the list's: the pointer
    // leaves the window, the dock goes, and the window takes the key.
    const QRect window = player.geometry();
    runTool("xdotool", {"mousemove", QString::number(window.right() + 200), QString::number(window.center().y())});
    QVERIFY(waitUntil([&] { return ScreenText::find(player.grab(), QRect(), "Harbour TV").isEmpty(); }, 10000));
    QVERIFY(player.quit());

    // Nor in a line of the verbose log, nor in a file the program wrote
    // (the private file it was put in aside).
    const QByteArray log = player.output();
    QVERIFY(log.contains("zentavo."));
    QVERIFY(!log.contains(password));
    QVERIFY(!log.contains(encoded));
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith("/etc/account-passwords.json"))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        QVERIFY2(!content.contains(password) && !content.contains(encoded), qPrintable(path));
        ++checked;
    }
    // The account's catalogue was kept, among others, and the password in
    // the private file, since no secret store answered.
    QVERIFY(checked > 3);
    QFile accounts(base(home) + "/etc/accounts.json");
    QVERIFY(accounts.open(QIODevice::ReadOnly));
    const QJsonArray list = QJsonDocument::fromJson(accounts.readAll()).object().value("accounts").toArray();
    QCOMPARE(list.size(), 1);
    const QString id = list.first().toObject().value("id").toString();
    QVERIFY(!id.isEmpty());
    QVERIFY(QFile::exists(home.path() + "/.cache/Zentavo/zentavo/accounts/" + id + ".json"));
    QFile passwords(base(home) + "/etc/account-passwords.json");
    QVERIFY(passwords.open(QIODevice::ReadOnly));
    QVERIFY(passwords.readAll().contains(password));
    QCOMPARE(passwords.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

QTEST_MAIN(AccountsTest)

#include "tst_e2e_accounts.moc"
