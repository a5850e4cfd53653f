/*
 * Checks EpgService against real guide databases that GuideFixture writes into a temporary
 * directory. A test imports programmes placed around the current second, opens the service on that
 * file, sends a request and then lets the event loop run until a signal or the cache shows the
 * answer. Now/next answers are read back from the service's cache, while range answers arrive as
 * signal arguments matched by request number. The import has to come before the first request,
 * except where the missing guide is itself the case under test.
 */
#include "epgservice.h"
#include "guidefixture.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using GuideFixture::key;

namespace {

// "one" changes programme a few seconds after the test starts; "two" runs
// one long film; "three" has nothing on now, only later.
QList<GuideFixture::Programme> guideAround(qint64 now, qint64 oneChangesAt)
{
    // Neighbouring programmes share a boundary second: one's stop is the next one's start. The
    // entries of "one" stay in order only while oneChangesAt lies between now and now + 3600.
    return {
        {"one", now - 1800, oneChangesAt, "Ending Soon", "The first one."},
        {"one", oneChangesAt, now + 3600, "Afterwards", "What follows."},
        {"one", now + 3600, now + 7200, "Late Show", ""},
        {"two", now - 3600, now + 3600, "Long Film", "Three hours."},
        {"two", now + 3600, now + 5400, "Night News", ""},
        {"three", now + 600, now + 1200, "Later On", ""},
    };
}

// Gives an empty string both when no answer is held yet and when nothing is on, so the polling
// checks can call it before the first answer arrives.
QString nowTitle(const EpgService& service, const QString& channel)
{
    const EpgStore::NowNext* nn = service.cachedNowNext(key(channel));
    return nn && nn->hasNow ? nn->now.title : QString();
}

} // namespace

// Each slot builds its own directory, database path and service, so no test depends on what
// another left behind.
class EpgServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nowNextIsAnsweredAndHeld();
    void refreshedWhenAProgrammeEnds();
    void programmesOverARange();
    void reloadReadsTheNewGuide();
    void noGuideAnswersEmpty();
};

void EpgServiceTest::nowNextIsAnsweredAndHeld()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("guide.sqlite");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The change at now + 900 lies far beyond the 10 s waits, so "Ending Soon" stays the current
    // programme throughout.
    QVERIFY(GuideFixture::import(db, guideAround(now, now + 900), now));

    EpgService service(db);
    QSignalSpy changed(&service, &EpgService::nowNextChanged);
    // A null pointer means "not answered yet", which differs from an answer that says nothing is
    // on.
    QVERIFY(!service.cachedNowNext(key("one")));
    // "one" is asked for twice and "missing" is not in the guide: a single signal must name four
    // keys, each once.
    service.requestNowNext({key("one"), key("two"), key("three"), key("missing"), key("one")});
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
    QCOMPARE(changed.count(), 1);
    QStringList answered = changed.first().first().toStringList();
    answered.sort();
    QCOMPARE(answered, QStringList({key("missing"), key("one"), key("three"), key("two")}));
    QVERIFY(service.hasProgrammes());

    struct Expect {
        const char* channel;
        const char* now;
        const char* next;
    };
    for (const Expect& e : {Expect{"one", "Ending Soon", "Afterwards"}, Expect{"two", "Long Film", "Night News"},
                            Expect{"three", "", "Later On"}, Expect{"missing", "", ""}}) {
        // "missing" must have an entry too, with both flags false. The pointer is checked first
        // because the next lines dereference it.
        const EpgStore::NowNext* nn = service.cachedNowNext(key(e.channel));
        QVERIFY2(nn, e.channel);
        QCOMPARE(nn->hasNow ? nn->now.title : QString(), QString(e.now));
        QCOMPARE(nn->hasNext ? nn->next.title : QString(), QString(e.next));
    }
    QCOMPARE(service.cachedNowNext(key("one"))->now.description, QString("The first one."));

    // Held keys are not asked for again: the next answer carries only the
    // key that was new.
    changed.clear();
    service.requestNowNext({key("one"), key("two")});
    service.requestNowNext({key("one"), key("four")});
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
    QCOMPARE(changed.first().first().toStringList(), QStringList({key("four")}));
}

void EpgServiceTest::refreshedWhenAProgrammeEnds()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("guide.sqlite");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // "one" changes two seconds after now, so the first answer has to be held before then for
    // "Ending Soon" to be seen.
    QVERIFY(GuideFixture::import(db, guideAround(now, now + 2), now));

    EpgService service(db);
    service.requestNowNext({key("one"), key("two")});
    QTRY_COMPARE_WITH_TIMEOUT(nowTitle(service, "one"), QString("Ending Soon"), 10000);
    // Watching starts only after the first answer, so the first signal recorded is the one from
    // the refresh.
    QSignalSpy changed(&service, &EpgService::nowNextChanged);
    // Nobody asks again: the service sees the programme end by itself, and
    // asks only for the channel whose programme ended.
    QTRY_COMPARE_WITH_TIMEOUT(nowTitle(service, "one"), QString("Afterwards"), 15000);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.first().first().toStringList(), QStringList({key("one")}));
    QCOMPARE(service.cachedNowNext(key("one"))->next.title, QString("Late Show"));
    QCOMPARE(nowTitle(service, "two"), QString("Long Film"));
}

void EpgServiceTest::programmesOverARange()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("guide.sqlite");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(GuideFixture::import(db, guideAround(now, now + 900), now));

    EpgService service(db);
    QSignalSpy ready(&service, &EpgService::programmesReady);
    const int first = service.requestProgrammes({key("one"), key("two"), key("missing")}, now, now + 3600);
    // "three" has only now + 600 to now + 1200, which ends before this range begins, so its answer
    // is an empty map.
    const int second = service.requestProgrammes({key("three")}, now + 3600, now + 7200);
    QVERIFY(first != second);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 10000);

    const auto titles = [](const QList<EpgProgramme>& list) {
        QStringList out;
        for (const EpgProgramme& p : list)
            out << p.title;
        return out;
    };
    // The answers are expected in the order of the requests.
    QCOMPARE(ready.at(0).at(0).toInt(), first);
    const auto map = ready.at(0).at(1).value<EpgService::ProgrammeMap>();
    // [now, now + 1 h): the programme running at its start counts, the one
    // starting at its end does not.
    QCOMPARE(titles(map.value(key("one"))), QStringList({"Ending Soon", "Afterwards"}));
    QCOMPARE(titles(map.value(key("two"))), QStringList({"Long Film"}));
    // A channel without programmes has no entry at all; value() would return an empty list either
    // way, so contains() is needed.
    QVERIFY(!map.contains(key("missing")));
    QCOMPARE(ready.at(1).at(0).toInt(), second);
    QVERIFY(ready.at(1).at(1).value<EpgService::ProgrammeMap>().isEmpty());
}

void EpgServiceTest::reloadReadsTheNewGuide()
{
    QTemporaryDir dir;
    const QString db = dir.filePath("guide.sqlite");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(GuideFixture::import(db, guideAround(now, now + 900), now));

    EpgService service(db);
    service.requestNowNext({key("one"), key("two")});
    QTRY_COMPARE_WITH_TIMEOUT(nowTitle(service, "one"), QString("Ending Soon"), 10000);

    // A new guide replaces the file under the open store.
    QVERIFY(GuideFixture::import(db, {{"one", now - 60, now + 600, "Replaced", ""}}, now));
    QSignalSpy reloaded(&service, &EpgService::reloaded);
    service.reload();
    // Compared without waiting: the signal must come before reload() returns, while the new titles
    // follow through the event loop.
    QCOMPARE(reloaded.count(), 1);
    // The test sends no new request, so the service itself has to ask again for the channels it
    // holds.
    QTRY_COMPARE_WITH_TIMEOUT(nowTitle(service, "one"), QString("Replaced"), 10000);
    // A channel the new guide lacks is emptied, not left showing the old one.
    QTRY_VERIFY_WITH_TIMEOUT(service.cachedNowNext(key("two")) && !service.cachedNowNext(key("two"))->hasNow,
                             10000);
}

void EpgServiceTest::noGuideAnswersEmpty()
{
    QTemporaryDir dir;
    EpgService service(dir.filePath("none.sqlite"));
    QSignalSpy changed(&service, &EpgService::nowNextChanged);
    service.requestNowNext({key("one")});
    // Even without a guide the signal must come, or a caller waiting for its answer would wait
    // forever.
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 10000);
    const EpgStore::NowNext* nn = service.cachedNowNext(key("one"));
    QVERIFY(nn && !nn->hasNow && !nn->hasNext);
    QVERIFY(!service.hasProgrammes());
}

QTEST_GUILESS_MAIN(EpgServiceTest)
#include "tst_epgservice.moc"
