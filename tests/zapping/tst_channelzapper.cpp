// Zapping without a window: the neighbours of a channel in the list it was
// chosen from, numbers typed digit by digit, a held key, back and forth.

#include "channelzapper.h"
#include "programlist_files.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(ZapChannel::Source)

namespace {

ProgramListItem channel(const QString& name, const QString& group = QString(), int number = 0)
{
    ProgramListItem item;
    item.name = name;
    item.url = "http://127.0.0.1/" + name;
    item.group = group;
    item.number = number;
    return item;
}

// Channels of two groups and some without one, mixed as lists mix them,
// and a group of one.
QList<ProgramListItem> channels()
{
    return {channel("A", "News"), channel("B", "Sport"), channel("C", "News"), channel("D"),
            channel("E", "News"), channel("F"),          channel("G", "Sport"), channel("H", "Kids")};
}

QString url(const QString& name)
{
    return "http://127.0.0.1/" + name;
}

} // namespace

class ChannelZapperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void neighbours_data();
    void neighbours();
    void numbers_data();
    void numbers();
    void steppingOpensOnlyTheLastChannel();
    void heldKeyOpensOnRelease();
    void singlePressOpensOnItsRelease();
    void listChosenFromIsKept();
    void numberEntry();
    void unknownNumberKeepsTheChannel();
    void backTogglesTheLastTwo();
    void nothingToStepFromWithoutAChannel();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProgramListFiles> m_lists;
    std::unique_ptr<ChannelZapper> m_zapper;
};

void ChannelZapperTest::init()
{
    m_zapper.reset();
    m_lists = std::make_unique<ProgramListFiles>(m_dir.path());
    m_lists->setIptvChannels(channels());
    // Added oldest first: the dock shows Fav3, Fav2, Fav1.
    m_lists->editableFavorites() = {channel("Fav1"), channel("Fav2"), channel("Fav3")};
    m_zapper = std::make_unique<ChannelZapper>(*m_lists);
    m_zapper->setDelays(30, 60);
}

void ChannelZapperTest::neighbours_data()
{
    QTest::addColumn<ZapChannel::Source>("source");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("expected");
    const auto iptv = ZapChannel::Iptv;
    const auto favorites = ZapChannel::Favorites;
    QTest::newRow("next in the group") << iptv << "A" << 1 << "C";
    QTest::newRow("other groups skipped") << iptv << "C" << 1 << "E";
    QTest::newRow("wraps at the end") << iptv << "E" << 1 << "A";
    QTest::newRow("wraps at the start") << iptv << "A" << -1 << "E";
    QTest::newRow("two on") << iptv << "A" << 2 << "E";
    QTest::newRow("previous") << iptv << "E" << -1 << "C";
    QTest::newRow("without a group") << iptv << "D" << 1 << "F";
    QTest::newRow("without a group, wraps") << iptv << "F" << 1 << "D";
    QTest::newRow("other group") << iptv << "G" << 1 << "B";
    QTest::newRow("group of one") << iptv << "H" << 1 << "H";
    QTest::newRow("favourites: down is older") << favorites << "Fav2" << 1 << "Fav1";
    QTest::newRow("favourites: wraps at the bottom") << favorites << "Fav1" << 1 << "Fav3";
    QTest::newRow("favourites: up wraps at the top") << favorites << "Fav3" << -1 << "Fav1";
    QTest::newRow("favourites: up") << favorites << "Fav1" << -1 << "Fav2";
}

void ChannelZapperTest::neighbours()
{
    QFETCH(ZapChannel::Source, source);
    QFETCH(QString, from);
    QFETCH(int, delta);
    QFETCH(QString, expected);
    const QList<ProgramListItem>& list = source == ZapChannel::Iptv ? m_lists->iptvChannels() : m_lists->favorites();
    int position = -1;
    for (int at = 0; at < list.size(); ++at) {
        if (list.at(at).name == from)
            position = at;
    }
    const ZapChannel origin = m_zapper->channelAt(source, position);
    QVERIFY(origin.isValid());
    const ZapChannel to = m_zapper->neighbour(origin, delta);
    QVERIFY(to.isValid());
    QCOMPARE(to.item.name, expected);
    QCOMPARE(to.source, source);
}

void ChannelZapperTest::numbers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("group"); // of the channel watched
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("position") << 1 << "" << "one";
    QTest::newRow("own number") << 12 << "" << "twelve";
    QTest::newRow("a position taken by an own number") << 2 << "" << "";
    QTest::newRow("shown twice: the first in the list") << 3 << "" << "three";
    QTest::newRow("position after own numbers") << 5 << "" << "five";
    QTest::newRow("none") << 6 << "" << "";
    QTest::newRow("zero") << 0 << "" << "";
    QTest::newRow("numbered per country: the country watched") << 1 << "Italy" << "uno";
    QTest::newRow("numbered per country: a group without it") << 1 << "Germany" << "un";
    QTest::newRow("numbered per country: none there") << 7 << "Italy" << "sept";
}

void ChannelZapperTest::numbers()
{
    QFETCH(int, number);
    QFETCH(QString, group);
    QFETCH(QString, expected);
    if (group.isEmpty()) {
        m_lists->setIptvChannels({channel("one"), channel("twelve", QString(), 12), channel("three"),
                                  channel("also three", QString(), 3), channel("five")});
    } else {
        m_lists->setIptvChannels({channel("un", "France", 1), channel("sept", "France", 7),
                                  channel("uno", "Italy", 1), channel("due", "Italy", 2)});
    }
    const int position = m_zapper->positionOfNumber(number, group);
    if (expected.isEmpty()) {
        QCOMPARE(position, -1);
        return;
    }
    QVERIFY(position >= 0);
    const ZapChannel found = m_zapper->channelAt(ZapChannel::Iptv, position);
    QCOMPARE(found.item.name, expected);
    QCOMPARE(found.number, number);
}

// Steps in a row with no pause between them: the selection runs through
// the channels, and only the last one is asked for.
void ChannelZapperTest::steppingOpensOnlyTheLastChannel()
{
    QSignalSpy selected(m_zapper.get(), &ChannelZapper::selected);
    QSignalSpy requested(m_zapper.get(), &ChannelZapper::playRequested);
    m_zapper->playStarted(url("A"));
    // A, then C E A C.
    for (int i = 0; i < 4; ++i)
        QVERIFY(m_zapper->step(1));
    QCOMPARE(selected.count(), 4);
    QCOMPARE(selected.at(2).at(0).value<ZapChannel>().item.name, QString("A"));
    QCOMPARE(m_zapper->pending().item.name, QString("C"));
    QCOMPARE(requested.count(), 0);
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.first().at(1).toString(), url("C"));
    QVERIFY(!m_zapper->pending().isValid());
    // The window plays it: it is the current channel, in its group.
    m_zapper->playStarted(url("C"));
    QCOMPARE(m_zapper->current().item.name, QString("C"));
    QVERIFY(m_zapper->step(-1));
    QCOMPARE(m_zapper->pending().item.name, QString("A"));
}

// While the key is held nothing opens, however long; its release lets the
// channel selected last open.
void ChannelZapperTest::heldKeyOpensOnRelease()
{
    QSignalSpy requested(m_zapper.get(), &ChannelZapper::playRequested);
    m_zapper->playStarted(url("D"));
    m_zapper->holdKey();
    QVERIFY(m_zapper->step(1));
    QTest::qWait(200);
    QVERIFY(m_zapper->step(1));
    QTest::qWait(200);
    QVERIFY(m_zapper->step(1));
    QCOMPARE(requested.count(), 0);
    m_zapper->releaseKey();
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.first().at(1).toString(), url("F")); // D F D F
    QCOMPARE(requested.first().at(0).toString(), QString("F"));
}

// One press opens on its release, without the settle time (far longer here
// than the test waits); a press right after an opening waits for the
// presses that may follow it, and the last one opens. A press that comes
// within the release's grace (a held key's repeat the window system did not
// mark as one) opens nothing.
void ChannelZapperTest::singlePressOpensOnItsRelease()
{
    m_zapper->setDelays(2000, 60);
    QSignalSpy requested(m_zapper.get(), &ChannelZapper::playRequested);
    m_zapper->playStarted(url("A"));
    auto press = [this] {
        m_zapper->holdKey();
        QVERIFY(m_zapper->step(1));
        m_zapper->releaseKey();
    };
    press();
    // Well before the settle time is out.
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 1, 1000);
    QCOMPARE(requested.last().at(1).toString(), url("C"));
    m_zapper->playStarted(url("C"));
    press();
    press();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(m_zapper->pending().item.name, QString("A")); // C E A
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 2, 5000);
    QCOMPARE(requested.last().at(1).toString(), url("A"));

    // Long after: a release followed at once by a press of the same key.
    m_zapper->playStarted(url("A"));
    QTest::qWait(2100);
    press();
    m_zapper->holdKey();
    QVERIFY(m_zapper->step(1));
    QTest::qWait(ChannelZapper::kReleaseGraceMs * 2);
    QCOMPARE(requested.count(), 2);
    m_zapper->releaseKey();
    QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 3, 1000);
    QCOMPARE(requested.last().at(1).toString(), url("E")); // A C E
}

// A channel chosen in the favourites goes on among the favourites; the
// same one chosen by its address alone, among its group of the IPTV list.
void ChannelZapperTest::listChosenFromIsKept()
{
    QSignalSpy requested(m_zapper.get(), &ChannelZapper::playRequested);
    m_lists->editableFavorites().append(channel("C", "News"));
    // The dock shows C, Fav3, Fav2, Fav1: C is the favourite at position 3.
    m_zapper->chosenFrom(ZapChannel::Favorites, 3);
    m_zapper->playStarted(url("C"));
    QCOMPARE(m_zapper->current().source, ZapChannel::Favorites);
    // A favourite goes by the number of the channel in the IPTV list.
    QCOMPARE(m_zapper->current().number, 3);
    QVERIFY(m_zapper->step(1));
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.last().at(1).toString(), url("Fav3"));
    m_zapper->playStarted(url("Fav3"));
    QCOMPARE(m_zapper->current().source, ZapChannel::Favorites);
    QCOMPARE(m_zapper->current().number, 0); // not in the IPTV list

    // By address (a start, the history): the IPTV list, its group.
    m_zapper->playStarted(url("C"));
    QCOMPARE(m_zapper->current().source, ZapChannel::Iptv);
    QVERIFY(m_zapper->step(1));
    QTRY_COMPARE(requested.count(), 2);
    QCOMPARE(requested.last().at(1).toString(), url("E"));

    // The list replaced meanwhile: the channel is found where it is now.
    m_zapper->playStarted(url("E"));
    m_lists->setIptvChannels({channel("E", "News"), channel("X", "News"), channel("A", "News")});
    QVERIFY(m_zapper->step(1));
    QTRY_COMPARE(requested.count(), 3);
    QCOMPARE(requested.last().at(1).toString(), url("X"));
}

void ChannelZapperTest::numberEntry()
{
    QSignalSpy typed(m_zapper.get(), &ChannelZapper::numberChanged);
    QSignalSpy requested(m_zapper.get(), &ChannelZapper::playRequested);
    m_zapper->playStarted(url("A"));

    // Two digits, then the pause: the channel of that number.
    m_zapper->typeDigit(0);
    m_zapper->typeDigit(3);
    QCOMPARE(typed.count(), 2);
    QCOMPARE(typed.last().at(0).toString(), QString("03"));
    QVERIFY(m_zapper->numberPending());
    QCOMPARE(requested.count(), 0);
    QTRY_COMPARE(requested.count(), 1);
    QCOMPARE(requested.last().at(1).toString(), url("C"));
    QVERIFY(!m_zapper->numberPending());
    QCOMPARE(typed.last().at(0).toString(), QString());

    // Committed at once; a digit taken back.
    m_zapper->typeDigit(4);
    m_zapper->typeDigit(9);
    m_zapper->eraseDigit();
    QCOMPARE(m_zapper->digits(), QString("4"));
    m_zapper->commitNumber();
    QCOMPARE(requested.count(), 2);
    QCOMPARE(requested.last().at(1).toString(), url("D"));

    // At most five digits; the entry ends when the last is taken back.
    for (int i = 0; i < 7; ++i)
        m_zapper->typeDigit(1);
    QCOMPARE(m_zapper->digits(), QString("11111"));
    m_zapper->cancelNumber();
    QVERIFY(!m_zapper->numberPending());
    m_zapper->typeDigit(2);
    m_zapper->eraseDigit();
    QVERIFY(!m_zapper->numberPending());
    QTest::qWait(150);
    QCOMPARE(requested.count(), 2);

    // A step meanwhile drops the number.
    m_zapper->typeDigit(5);
    QVERIFY(m_zapper->step(1));
    QVERIFY(!m_zapper->numberPending());
}

void ChannelZapperTest::unknownNumberKeepsTheChannel()
{
    QSignalSpy unknown(m_zapper.get(), &ChannelZapper::numberUnknown);
    QSignalSpy requested(m_zapper.get(), &ChannelZapper::playRequested);
    m_zapper->playStarted(url("C"));
    m_zapper->typeDigit(9);
    m_zapper->typeDigit(9);
    m_zapper->commitNumber();
    QCOMPARE(unknown.count(), 1);
    QCOMPARE(unknown.first().at(0).toInt(), 99);
    QCOMPARE(requested.count(), 0);
    QCOMPARE(m_zapper->current().item.name, QString("C"));
}

// Back plays the channel before, and again the one before that: the two
// take turns. From something that is no channel, back is the last channel.
void ChannelZapperTest::backTogglesTheLastTwo()
{
    QSignalSpy requested(m_zapper.get(), &ChannelZapper::playRequested);
    QVERIFY(!m_zapper->back());
    m_zapper->playStarted(url("A"));
    QVERIFY(!m_zapper->back());
    m_zapper->playStarted(url("G"));
    const QStringList expected{"A", "G", "A"};
    for (const QString& name : expected) {
        QVERIFY(m_zapper->back());
        QCOMPARE(requested.last().at(1).toString(), url(name));
        m_zapper->playStarted(url(name));
    }
    QCOMPARE(m_zapper->current().item.name, QString("A"));
    QCOMPARE(m_zapper->previous().item.name, QString("G"));
    m_zapper->playStarted("/home/user/film.mkv");
    QVERIFY(!m_zapper->channelPlaying());
    QVERIFY(m_zapper->back());
    QCOMPARE(requested.last().at(1).toString(), url("A"));
}

void ChannelZapperTest::nothingToStepFromWithoutAChannel()
{
    QSignalSpy requested(m_zapper.get(), &ChannelZapper::playRequested);
    QVERIFY(!m_zapper->step(1));
    m_zapper->playStarted("/home/user/film.mkv");
    QVERIFY(!m_zapper->step(1));
    QVERIFY(!m_zapper->pending().isValid());
    QTest::qWait(100);
    QCOMPARE(requested.count(), 0);
}

QTEST_GUILESS_MAIN(ChannelZapperTest)
#include "tst_channelzapper.moc"
