// Zapping in the real zentavo program, driven from outside as a user would:
// a list of channels served on 127.0.0.1, each with a tone of its own, the
// channel keys typed into the window through the X server, the tone heard
// on the test sink, the banner read from the screen, and the server's log
// of what was asked for.

#include "e2ekit.h"
#include "loopbackhttpserver.h"
#include "screentext.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testmedia.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The player with the channel banner read from its window.
class ZappingPlayer : public Player
{
public:
    using Player::Player;
    // The banner's text: the message-coloured print in the lower half of
    // the picture (the message lines are at the top).
    QString bannerText() const
    {
        const QImage shown = grab();
        return ScreenText::read(shown, QRect(0, shown.height() / 2, shown.width(), shown.height() / 2));
    }
    bool waitForBanner(const QString& name, int ms, QString* last) const
    {
        QElapsedTimer timer;
        timer.start();
        do {
            *last = bannerText();
            if (last->contains(name))
                return true;
        } while (timer.elapsed() < ms);
        return false;
    }
};

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Listens to the sink until the tone heard is `frequency` (within 5 Hz);
// the frequency heard last in *heard.
bool waitForTone(double frequency, int ms, double* heard)
{
    QElapsedTimer timer;
    timer.start();
    do {
        SinkRecorder recorder;
        if (!recorder.start())
            return false;
        QTest::qWait(700);
        *heard = recorder.stop().slice(0.1, 0.65).frequency(0);
        if (std::fabs(*heard - frequency) < 5)
            return true;
    } while (timer.elapsed() < ms);
    return false;
}

const QString kTitle = QStringLiteral("Zentavo (1.7.6) ");

} // namespace

class ZappingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keysChangeTheChannel();
    void heldKeyOpensOnlyTheLastChannel();
};

void ZappingTest::init()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    ZENTAVO_REQUIRE(ScreenText::available(&why), why);
}

// Four channels, each its own tone: Page Down plays the next, Page Up the
// previous, a number typed the channel of that number once the typing
// stops, Backspace the one watched before; the banner names each.
void ZappingTest::keysChangeTheChannel()
{
    const QList<QPair<QString, int>> channels{{"Alpha", 400}, {"Bravo", 600}, {"Charlie", 800}, {"Delta", 1000}};
    QTemporaryDir served;
    for (const auto& channel : channels) {
        const QString tone = TestMedia::toneChannel(channel.second);
        QVERIFY(!tone.isEmpty());
        QVERIFY(QFile::link(tone, served.filePath(channel.first + ".ts")));
    }
    LoopbackHttpServer server(served.path());
    const QString root = server.start();
    QVERIFY(!root.isEmpty());
    QTemporaryDir home;
    QByteArray list = "#EXTM3U\n";
    for (const auto& channel : channels)
        list += QString("#EXTINF:-1 group-title=\"Tones\",%1\n%2%1.ts\n").arg(channel.first, root).toUtf8();
    QVERIFY(writeFile(home.filePath("tones.m3u"), list));
    // The banner stays until the next one: read by the OCR, it is read
    // however long that takes (its shipped 4 s were the whole reading time,
    // and a busy machine may paint it late and read it slowly). Each step's
    // channel differs from the one before, so a banner left standing never
    // answers for the next.
    QVERIFY(writeUserConfig(base(home), "onscreenmessage.channel_banner_seconds=60\n"));

    ZappingPlayer player(home.path());
    QVERIFY(player.start({home.filePath("tones.m3u")}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), kTitle + "Alpha", 10000);
    double heard = 0;
    QVERIFY2(waitForTone(400, 10000, &heard), qPrintable(QString::number(heard)));

    struct Step {
        const char* key;
        const char* name;
        int frequency;
    };
    const Step steps[] = {
        {"Next", "Bravo", 600},      // Page Down
        {"Prior", "Alpha", 400},     // Page Up
        {"3", "Charlie", 800},       // and the pause after it
        {"BackSpace", "Alpha", 400}, // the one before
        {"BackSpace", "Charlie", 800},
        {"ctrl+Down", "Delta", 1000},
    };
    for (const Step& step : steps) {
        player.key(step.key);
        QString text;
        const bool named = player.waitForBanner(step.name, 15000, &text);
        if (!named)
            player.grab().save(QDir::temp().filePath("zentavo-e2e-zapping-banner.png"));
        QVERIFY2(named, qPrintable(QString("%1: the banner read \"%2\"").arg(step.key, text)));
        QTRY_COMPARE_WITH_TIMEOUT(player.title(), kTitle + step.name, 5000);
        if (!waitForTone(step.frequency, 10000, &heard))
            player.showLog();
        QVERIFY2(std::fabs(heard - step.frequency) < 5,
                 qPrintable(QString("%1: heard %2 Hz").arg(step.key).arg(heard)));
    }
    QVERIFY(player.quit());
}

// A list of 50,000 channels, a key held down over dozens of them: the
// banner runs through them, and the only channel the player connects to is
// the one it stops at.
void ZappingTest::heldKeyOpensOnlyTheLastChannel()
{
    const QString tone = TestMedia::toneChannel(500);
    QVERIFY(!tone.isEmpty());
    constexpr int kChannels = 50000;
    constexpr int kServed = 120; // far more than a hold of a few seconds passes
    QTemporaryDir served;
    for (int i = 0; i < kServed; ++i)
        QVERIFY(QFile::link(tone, served.filePath(QString("ch%1.ts").arg(i))));
    LoopbackHttpServer server(served.path());
    const QString root = server.start();
    QVERIFY(!root.isEmpty());
    QTemporaryDir home;
    QByteArray list = "#EXTM3U\n";
    list.reserve(kChannels * 80);
    for (int i = 0; i < kChannels; ++i)
        list += QString("#EXTINF:-1 group-title=\"All\",Channel %1\n%2ch%1.ts\n").arg(i).arg(root).toUtf8();
    QVERIFY(writeFile(home.filePath("many.m3u"), list));

    ZappingPlayer player(home.path());
    QVERIFY(player.start({home.filePath("many.m3u")}));
    QTRY_COMPARE_WITH_TIMEOUT(player.title(), kTitle + "Channel 0", 15000);
    double heard = 0;
    QVERIFY2(waitForTone(500, 10000, &heard), qPrintable(QString::number(heard)));
    const int before = server.requestLog().size();
    QVERIFY(before >= 1);
    const QStringList first = server.requestLog();
    QCOMPARE(QSet<QString>(first.begin(), first.end()), QSet<QString>({"/ch0.ts"}));

    player.holdKey("Next", 3500);
    // The channel it stopped at plays.
    QString title;
    QElapsedTimer timer;
    timer.start();
    do {
        QTest::qWait(200);
        title = player.title();
    } while (title == kTitle + "Channel 0" && timer.elapsed() < 5000);
    QVERIFY2(title.startsWith(kTitle + "Channel "), qPrintable(title));
    const int reached = title.mid(kTitle.size() + 8).toInt();
    qInfo("held for 3.5 s: from channel 0 to channel %d", reached);
    QVERIFY2(reached >= 20 && reached < kServed, qPrintable(title));
    QVERIFY2(waitForTone(500, 10000, &heard), qPrintable(QString::number(heard)));

    // What was asked for since: the channel reached, and nothing else.
    const QStringList since = server.requestLog().mid(before);
    QVERIFY(!since.isEmpty());
    QCOMPARE(QSet<QString>(since.begin(), since.end()), QSet<QString>({QString("/ch%1.ts").arg(reached)}));
    QVERIFY(player.quit());
}

QTEST_MAIN(ZappingTest)
#include "tst_e2e_zapping.moc"
