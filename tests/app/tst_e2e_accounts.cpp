// A provider account in the program itself: put in through the user's
// configuration (no secret store answers, so its password is in the
// private file), its categories read from the dock on the screen, a live
// channel heard and a film played, and the password nowhere the program
// wrote or showed.

#include "e2ekit.h"

#include "providerapiserver.h"
#include "testmedia.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <cmath>

class AccountsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void accountBrowsedAndPlayed();
};

void AccountsTest::init()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    SKIP_WITHOUT_OCR();
}

namespace {

// Where `words` show in the window, read until they do (or ms pass).
QRect waitForWords(const Player& player, const QString& words, int ms)
{
    QRect found;
    waitUntil(
        [&] {
            found = ScreenText::find(player.grab(), QRect(), words);
            return !found.isEmpty();
        },
        ms);
    return found;
}

bool writePrivate(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.write(content) == content.size();
}

} // namespace

void AccountsTest::accountBrowsedAndPlayed()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zentavo-no-bus");
    QTemporaryDir media;
    QVERIFY(QFile::copy(toneMedium("e2e-account-live.ts", 440, 30), media.filePath("live-101.ts")));
    QVERIFY(QFile::copy(toneMedium("e2e-account-film.ts", 660, 30), media.filePath("movie-201.mkv")));
    ProviderApiServer server;
    QString error;
    ZENTAVO_REQUIRE(server.start(QStringLiteral("normal"), media.path(), {}, &error), error);
    const QByteArray password(ProviderApiServer::kPassword);
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(password));

    QTemporaryDir home;
    // The dock stays up while the test reads it; the toolkit's own look
    // reads best (dark print on white).
    QVERIFY(writeUserConfig(base(home), "programdock.timeout=100\ntheme=system\nprogram_dock.auto_show=1\n"));
    QVERIFY(writePrivate(base(home) + "/etc/accounts.json",
                         QString("{\"accounts\":[{\"id\":\"e2e1\",\"name\":\"Harbour TV\",\"server\":\"%1\","
                                 "\"user\":\"alice\",\"passwordInFile\":true}]}")
                             .arg(server.address().toString())
                             .toUtf8()));
    QVERIFY(writePrivate(base(home) + "/etc/account-passwords.json", "{\"e2e1\":\"" + password + "\"}"));

    Player player(home.path());
    QVERIFY(player.start({"--verbose"}));
    // The pointer at the left edge brings the dock out.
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
    QVERIFY2(waitUntil([] { return std::fabs(frequencyNow() - 440) < 5; }, 20000), "the channel is not heard");
    QVERIFY(server.requests().contains("/live/alice/" + QString::fromLatin1(encoded) + "/101.ts")
            || server.requests().contains("/live/alice/" + QString::fromLatin1(password) + "/101.ts"));

    // A film played: its category opened first.
    row = waitForWords(player, "Drama", 20000);
    player.doubleClick(row.center());
    row = waitForWords(player, "The Long Walk", 20000);
    QVERIFY2(!row.isEmpty(), "the film is not in the dock");
    QCOMPARE(server.requests().filter("get_vod_streams").size(), 1);
    player.doubleClick(row.center());
    QVERIFY2(waitUntil([] { return std::fabs(frequencyNow() - 660) < 5; }, 20000), "the film is not heard");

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
    // The account's catalogue was kept, among others.
    QVERIFY(checked > 3);
    QVERIFY(QFile::exists(home.path() + "/.cache/Zentavo/zentavo/accounts/e2e1.json"));
}

QTEST_MAIN(AccountsTest)

#include "tst_e2e_accounts.moc"
