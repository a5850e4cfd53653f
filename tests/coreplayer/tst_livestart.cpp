// Where a live stream starts: pictures at the first key frame, sound at the
// key frame's time, whatever order the transport stream brought them in.

#include "coreplayer_livestart.h"

#include <QtTest>

namespace {

constexpr int kVideo = 0;
constexpr int kAudio = 1;
constexpr int kOther = 2;
constexpr AVRational kMs{1, 1000};

// "v500k": a picture at 500 ms, a key frame; "a480": 21 ms of sound at
// 480 ms; "s0": a packet of another stream.
AVPacket* packetFrom(const QString& text)
{
    AVPacket* packet = av_packet_alloc();
    const QChar kind = text.at(0);
    const bool key = text.endsWith('k');
    packet->pts = packet->dts = text.mid(1, text.size() - 1 - (key ? 1 : 0)).toLongLong();
    packet->stream_index = kind == 'v' ? kVideo : kind == 'a' ? kAudio : kOther;
    packet->duration = kind == 'v' ? 33 : 21;
    if (key)
        packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

QString textOf(const AVPacket* packet)
{
    const char kind = packet->stream_index == kVideo ? 'v' : packet->stream_index == kAudio ? 'a' : 's';
    return QString("%1%2%3").arg(kind).arg(packet->pts).arg(packet->flags & AV_PKT_FLAG_KEY ? "k" : "");
}

// Feeds the packets one per millisecond of wall time from 0 and returns
// what came out, in order.
QStringList run(CorePlayerLiveStart& gate, const QStringList& input, int64_t stepUs = 1000)
{
    QStringList output;
    std::deque<AVPacket*> out;
    int64_t now = 0;
    for (const QString& text : input) {
        gate.push(packetFrom(text), now, out);
        now += stepUs;
        while (!out.empty()) {
            output << textOf(out.front());
            av_packet_free(&out.front());
            out.pop_front();
        }
    }
    return output;
}

} // namespace

class LiveStartTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void order_data();
    void order();
    void waitRunsOut();
    void withoutPictures();
};

void LiveStartTest::order_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");

    // Joined between key frames: the pictures before the key frame and the
    // sound that ends before it go; other streams are not held.
    QTest::newRow("mid-way") << QStringList{"a100", "v100", "s0", "a121", "v133", "a480", "v500k", "a501", "v533"}
                             << QStringList{"s0", "v500k", "a480", "a501", "v533"};
    // Sound muxed late: what arrives after the key frame but ends before
    // it is dropped too, up to the first sound that is kept.
    QTest::newRow("late sound") << QStringList{"v400", "v500k", "a400", "a450", "a490", "v533", "a511"}
                                << QStringList{"v500k", "a490", "v533", "a511"};
    // A key frame first: nothing is lost.
    QTest::newRow("key frame first") << QStringList{"v0k", "a0", "v33", "a21"}
                                     << QStringList{"v0k", "a0", "v33", "a21"};
    // Once started, later pictures pass whether key frames or not, and
    // sound older than the start (a new timeline) is not judged again.
    QTest::newRow("after the start") << QStringList{"a0", "v100k", "a100", "v133", "a50", "v166"}
                                     << QStringList{"v100k", "a100", "v133", "a50", "v166"};
}

void LiveStartTest::order()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    CorePlayerLiveStart gate;
    gate.begin(kVideo, kMs, kAudio, kMs, 0, 5000000);
    QCOMPARE(run(gate, input), expected);
    QVERIFY(!gate.active());
}

void LiveStartTest::waitRunsOut()
{
    // No key frame within the wait (2.5 ms; a packet a millisecond): the
    // held sound goes out in order and everything after it passes,
    // pictures included.
    CorePlayerLiveStart gate;
    gate.begin(kVideo, kMs, kAudio, kMs, 0, 2500);
    QCOMPARE(run(gate, {"a0", "v0", "a21", "v33", "a42", "v66"}),
             (QStringList{"a0", "a21", "v33", "a42", "v66"}));
    QCOMPARE(gate.droppedPictures(), 1);
    QVERIFY(!gate.active());

    // What is held when the gate is reset is freed, and nothing waits.
    gate.begin(kVideo, kMs, kAudio, kMs, 0, 5000000);
    QCOMPARE(run(gate, {"a0", "a21"}), QStringList());
    gate.reset();
    QCOMPARE(run(gate, {"a42", "v66"}), (QStringList{"a42", "v66"}));
}

void LiveStartTest::withoutPictures()
{
    // A sound-only stream has nothing to wait for.
    CorePlayerLiveStart gate;
    gate.begin(-1, kMs, kAudio, kMs, 0, 5000000);
    QVERIFY(!gate.active());
    QCOMPARE(run(gate, {"a0", "a21"}), (QStringList{"a0", "a21"}));
}

QTEST_GUILESS_MAIN(LiveStartTest)
#include "tst_livestart.moc"
