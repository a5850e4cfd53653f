/*
 * Runs short generated clips through the video decoder and checks the pictures that come out:
 * their size, pixel format, timestamps and generation number. In most tests a clip is made first,
 * a TestPlayback starts decoding it, feed() hands over packets, and drain() or take() collects the
 * queued pictures as QueuedFrame values. A seek begins a new generation, seen as a frame serial
 * that goes from 1 to 2. Two tests work below that path: one builds a rotation filter graph by
 * hand, the other edits the filter list without any media. Each test makes its own player objects,
 * so no player state carries over.
 */
#include "coreplayer_videodecoder.h"
#include "logcapture.h"
#include "testmedia.h"
#include "testplayback.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/opt.h>
}

#include <cmath>

namespace {

// The pixel format is pinned so that the clip does not depend on what the picture source delivers.
// 4:2:0 is also one of the two formats the first test accepts.
const QStringList kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};

// Makes a clip of 2 s at 25 pictures a second, which is where the 50 pictures expected by many
// tests come from. The options in extra go after the codec's, so they act on the same output. On
// failure the reason is printed and the path comes back empty; callers check for that before they
// play it.
QString makeClip(const QString& name, int width, int height, const QStringList& codec,
                 const QStringList& extra = {})
{
    QString error;
    const QString path = TestMedia::make(
        name, TestMedia::testPicture(width, height, 25, 2) + codec + extra, &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// The display matrix of a file made with the "rotate" tag holds the angle
// counter-clockwise; the picture must turn the other way.
QString makeRotatedClip(int degreesClockwise)
{
    // The base is encoded once upright and then copied with "-c copy", so the rotation exists only
    // as metadata and the coded picture stays 320x240. For 90 degrees clockwise the tag is (360 -
    // 90) % 360 = 270; the modulo turns 0 into 0 instead of 360.
    const QString base = makeClip("rotation-base.mp4", 320, 240, kH264);
    QString error;
    const QString path = TestMedia::make(
        QStringLiteral("rotated-%1.mp4").arg(degreesClockwise),
        {"-i", base, "-c", "copy", "-metadata:s:v",
         QStringLiteral("rotate=%1").arg((360 - degreesClockwise) % 360)},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// Lists the names of the filter instances, not of the filter types, which is why the tests look
// for names such as "CorePlayerVideoDecoder_hflip".
QStringList filterNames(const AVFilterGraph* graph)
{
    QStringList names;
    for (unsigned i = 0; i < graph->nb_filters; ++i)
        names << QString::fromUtf8(graph->filters[i]->name);
    return names;
}

// Reads one option of a named filter instance as text. A missing filter or option gives a marker
// string instead of a crash, so the comparison in the test fails with a readable value.
QString filterOption(const AVFilterGraph* graph, const char* instance, const char* option)
{
    // The lookup takes a non-const graph although it changes nothing, hence the cast.
    AVFilterContext* filter = avfilter_graph_get_filter(const_cast<AVFilterGraph*>(graph), instance);
    if (!filter)
        return "<no filter>";
    uint8_t* value = nullptr;
    // A filter's own options, such as "dir" of transpose, belong to its private context, a child
    // of the AVFilterContext. Without the search flag they would not be found.
    if (av_opt_get(filter, option, AV_OPT_SEARCH_CHILDREN, &value) < 0)
        return "<no option>";
    // av_opt_get allocates the string and leaves it to the caller, so it is copied into a QString
    // before it is freed.
    const QString text = QString::fromUtf8(reinterpret_cast<char*>(value));
    av_free(value);
    return text;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without the ending, which then runs once per row, so the two names must be changed
// together.
class VideoDecoderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picturesInRendererFormats_data();
    void picturesInRendererFormats();
    void rotationFilters_data();
    void rotationFilters();
    void rotatedFileDecodesUpright();
    void filterListOperations();
    void chainsSettleOnTheLastEntry();
    void graphKeptAcrossSeeksAndRebuiltForListChanges();
    void failingChainIsDroppedAndNextTried_data();
    void failingChainIsDroppedAndNextTried();
    void decodingTimestamps();
    void latePicturesDroppedEarly_data();
    void latePicturesDroppedEarly();
    void exactSeekShowsThePictureOnScreenThere_data();
    void exactSeekShowsThePictureOnScreenThere();
    void seekFlushQueuesNoOldGeneration_data();
    void seekFlushQueuesNoOldGeneration();
};

// The 4:4:4 row is the one that needs a conversion: its pictures must still arrive as 4:2:0 or
// NV12.
void VideoDecoderTest::picturesInRendererFormats_data()
{
    QTest::addColumn<QStringList>("codec");
    QTest::newRow("h264 4:2:0") << kH264;
    QTest::newRow("h264 4:4:4") << QStringList{"-c:v", "libx264", "-pix_fmt", "yuv444p"};
    QTest::newRow("mpeg2") << QStringList{"-c:v", "mpeg2video", "-q:v", "4"};
    QTest::newRow("vp9") << QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime",
                                        "-cpu-used", "8"};
}

void VideoDecoderTest::picturesInRendererFormats()
{
    QFETCH(QStringList, codec);
    // VP9 goes into WebM and the other codecs into Matroska. The codecs sharing "formats.mkv" are
    // told apart by their options, not by the file name.
    const QString suffix = codec.contains("libvpx-vp9") ? ".webm" : ".mkv";
    const QString path = makeClip("formats" + suffix, 320, 240, codec);
    QVERIFY(!path.isEmpty());

    TestPlayback playback;
    QString error;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_VIDEO);

    QCOMPARE(frames.size(), 50);
    // Starts below zero so that a first picture at 0 s passes the strictly increasing check.
    double previous = -1;
    for (const QueuedFrame& frame : frames) {
        QVERIFY2(frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_NV12,
                 av_get_pix_fmt_name(AVPixelFormat(frame.format)));
        QCOMPARE(frame.width, 320);
        QCOMPARE(frame.height, 240);
        // Nothing seeks here, so every picture must belong to the first generation.
        QCOMPARE(frame.serial, 1);
        QVERIFY2(frame.pts > previous, qPrintable(QString::number(frame.pts)));
        // One picture at 25 a second lasts 1 / 25 = 0.04 s.
        QVERIFY(std::fabs(frame.duration - 0.04) < 1e-6);
        previous = frame.pts;
    }
    // The first picture is at about 0 s and the last, number 49 counted from zero, at 49 * 0.04 =
    // 1.96 s.
    QVERIFY(std::fabs(frames.first().pts) < 0.05);
    QVERIFY(std::fabs(frames.last().pts - 1.96) < 0.05);
}

void VideoDecoderTest::rotationFilters_data()
{
    // The option columns name a setting of the first expected filter. The 180 degree row leaves
    // them empty, since its two flips have no angle or direction to check. Quarter turns swap the
    // output's width and height; the 45 degree row keeps 320x240.
    QTest::addColumn<int>("degrees");
    QTest::addColumn<QStringList>("expectedFilters");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QSize>("outputSize");
    QTest::newRow("90") << 90 << QStringList{"CorePlayerVideoDecoder_transpose"} << "dir"
                        << "1" /* clock */ << QSize(240, 320);
    QTest::newRow("180") << 180
                         << QStringList{"CorePlayerVideoDecoder_hflip",
                                        "CorePlayerVideoDecoder_vflip"}
                         << "" << "" << QSize(320, 240);
    QTest::newRow("270") << 270 << QStringList{"CorePlayerVideoDecoder_transpose"} << "dir"
                         << "2" /* cclock */ << QSize(240, 320);
    // The angle is compared as text, so the six decimals are part of what is expected.
    QTest::newRow("45") << 45 << QStringList{"CorePlayerVideoDecoder_rotate"} << "angle"
                        << "45.000000*PI/180" << QSize(320, 240);
}

void VideoDecoderTest::rotationFilters()
{
    QFETCH(int, degrees);
    QFETCH(QStringList, expectedFilters);
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QSize, outputSize);

    const QString path = makeRotatedClip(degrees);
    QVERIFY(!path.isEmpty());
    TestPlayback playback;
    QString error;
    // The file is opened but no decoder is started, so the test sets the video stream itself
    // before it asks for the rotation or builds a graph.
    QVERIFY2(playback.open(path, &error), qPrintable(error));
    VideoState* is = playback.is;
    is->video_avstream = is->format_context->streams[0];
    QVERIFY(std::fabs(CorePlayerVideoDecoder::get_rotation(is->video_avstream) - degrees) < 0.01);

    // The frame only describes a picture by size and format. It has no pixel buffers, because the
    // graph is configured here but never run.
    AVFrame* frame = av_frame_alloc();
    frame->width = 320;
    frame->height = 240;
    frame->format = AV_PIX_FMT_YUV420P;
    AVFilterGraph* graph = avfilter_graph_alloc();
    QCOMPARE(CorePlayerVideoDecoder::configure_video_filters(graph, is, nullptr, frame), 0);

    const QStringList names = filterNames(graph);
    for (const QString& name : expectedFilters)
        QVERIFY2(names.contains(name), qPrintable(names.join(' ')));
    // Checks the other direction too: of the four possible filters, those not expected must be
    // absent. A 90 degree turn made of a transpose plus a stray flip would fail here.
    for (const char* other : {"transpose", "hflip", "vflip", "rotate"}) {
        const QString name = QString("CorePlayerVideoDecoder_") + other;
        QCOMPARE(names.contains(name), expectedFilters.contains(name));
    }
    if (!option.isEmpty())
        QCOMPARE(filterOption(graph, qPrintable(expectedFilters.first()), qPrintable(option)),
                 value);
    QCOMPARE(QSize(av_buffersink_get_w(is->video_filter_sink),
                   av_buffersink_get_h(is->video_filter_sink)),
             outputSize);
    // Filters are inserted in front of the last one: for 180 degrees
    // hflip goes in first, so the picture passes vflip, then hflip.
    if (degrees == 180) {
        AVFilterContext* vflip = avfilter_graph_get_filter(graph, "CorePlayerVideoDecoder_vflip");
        QCOMPARE(QString(vflip->outputs[0]->dst->name), QString("CorePlayerVideoDecoder_hflip"));
    }

    // Without autorotate nothing is inserted.
    avfilter_graph_free(&graph);
    // A configured graph cannot be set up a second time, so the case without autorotate gets a new
    // one.
    graph = avfilter_graph_alloc();
    is->options->autorotate = 0;
    QCOMPARE(CorePlayerVideoDecoder::configure_video_filters(graph, is, nullptr, frame), 0);
    for (const QString& name : filterNames(graph))
        QVERIFY2(!expectedFilters.contains(name), qPrintable(name));
    avfilter_graph_free(&graph);
    av_frame_free(&frame);
    // The pointer was set by hand and the stream belongs to the format context, so it is taken
    // back before the playback is torn down.
    is->video_avstream = nullptr;
}

// The same rotation as above, but through the running decoder: 320x240 pictures must come out as
// 240x320, from the first one to the last.
void VideoDecoderTest::rotatedFileDecodesUpright()
{
    const QString path = makeRotatedClip(90);
    QVERIFY(!path.isEmpty());
    TestPlayback playback;
    QString error;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_VIDEO);
    QCOMPARE(frames.size(), 50);
    for (const QueuedFrame& frame : frames)
        QCOMPARE(QSize(frame.width, frame.height), QSize(240, 320));
}

// Checks the list of filter chains alone. Entries are strings from av_strdup that the list takes
// over when adding returns 0; when it returns -1 the string still belongs to the caller.
void VideoDecoderTest::filterListOperations()
{
    CorePlayerState state;
    state.options().reset();
    QCOMPARE(state.opt_add_vfilter(av_strdup("subtitles=a.srt")), 0);
    // Adds a crop to the given aspect as an ordinary entry: 4.0 / 3.0 is written with six
    // significant digits, giving "crop=1.33333*ih:ih".
    state.crop_video_by_aspection(4.0 / 3.0);
    QCOMPARE(state.opt_add_vfilter(av_strdup("crop=100:100")), 0);
    QCOMPARE(state.vfilters(),
             QStringList({"subtitles=a.srt", "crop=1.33333*ih:ih", "crop=100:100"}));

    state.remove_vfilter("nothing");
    QCOMPARE(state.vfilters().size(), 3);
    // One call removes both crop entries, the one made from an aspect and the one added as text.
    state.remove_vfilter("crop");
    QCOMPARE(state.vfilters(), QStringList({"subtitles=a.srt"}));
    // The slot after the last entry must be null again, so that code walking the array stops
    // there.
    QCOMPARE(state.options().vfilters_list[1], nullptr);
    // Case matters.
    state.remove_vfilter("Subtitles");
    QCOMPARE(state.vfilters().size(), 1);

    // 127 entries fit, the 128th does not.
    for (int i = 1; i < 127; ++i)
        QCOMPARE(state.opt_add_vfilter(av_strdup("null")), 0);
    QCOMPARE(state.options().nb_vfilters, 127);
    // Kept in a variable because the refused string has to be freed here; the accepted ones above
    // must not be.
    char* extra = av_strdup("null");
    QCOMPARE(state.opt_add_vfilter(extra), -1);
    av_free(extra);

    // Every open starts from an empty list.
    state.options().reset();
    QVERIFY(state.vfilters().isEmpty());
}

void VideoDecoderTest::chainsSettleOnTheLastEntry()
{
    // Declared before the playback and so destroyed after it, which keeps the subtitle file on
    // disk for as long as a filter may read it.
    QTemporaryDir dir;
    const QString srt = dir.filePath("words.srt");
    QFile file(srt);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("1\n00:00:00,000 --> 00:00:02,000\nHello\n");
    // Closing writes the buffered text out before the subtitles filter opens the file.
    file.close();

    const QString path = makeClip("wide.mkv", 640, 360, kH264);
    QVERIFY(!path.isEmpty());
    TestPlayback playback;
    // Each call adds a chain of its own, so the subtitles are entry 0 and the crop is entry 1.
    // Both are in the list before the decoder starts.
    playback.state.opt_add_vfilter(av_strdup(qPrintable("subtitles=filename=" + srt)));
    playback.state.crop_video_by_aspection(4.0 / 3.0);
    QString error;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_VIDEO);

    QCOMPARE(frames.size(), 50);
    // The first picture goes through the first chain; from then on only the
    // last one (the 4:3 crop) is applied.
    QCOMPARE(QSize(frames.first().width, frames.first().height), QSize(640, 360));
    // The crop gives 360 * 4 / 3 = 480 wide. The pictures are cut from 640x360, not scaled.
    for (int i = 1; i < frames.size(); ++i)
        QCOMPARE(QSize(frames[i].width, frames[i].height), QSize(480, 360));
    // The index rests on the last entry, and moving past the first chain does not remove it from
    // the list.
    QCOMPARE(playback.is->video_filter_index, 1);
    QCOMPARE(playback.state.vfilters().size(), 2);
}

void VideoDecoderTest::graphKeptAcrossSeeksAndRebuiltForListChanges()
{
    const QString path = makeClip("wide.mkv", 640, 360, kH264);
    QVERIFY(!path.isEmpty());
    LogCapture log;
    // Counts how often a graph was configured by looking for a log line, so the test depends on
    // that wording. The capture begins before playback, so the first configuration is counted as
    // well.
    auto configurations = [&log] { return log.lines().filter("configure_video_filters ret=").size(); };
    TestPlayback playback;
    QString error;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
    playback.feed();
    QCOMPARE(playback.drain(AVMEDIA_TYPE_VIDEO).size(), 50);
    QCOMPARE(configurations(), 1);
    // Seeks forward, back and forward again; none of them may configure the graph anew.
    for (const double seconds : {1.0, 0.5, 1.5}) {
        playback.seekTo(seconds, true);
        playback.feed();
        QVERIFY(!playback.drain(AVMEDIA_TYPE_VIDEO).isEmpty());
    }
    QCOMPARE(configurations(), 1);

    // A list change applies from the next picture, without a seek.
    playback.seekTo(0, true);
    // A limited feed leaves packets over, so that there are still pictures to decode after the
    // list changes.
    playback.feed(10);
    const QVector<QueuedFrame> before = playback.take(AVMEDIA_TYPE_VIDEO, 2);
    QCOMPARE(before.size(), 2);
    QCOMPARE(QSize(before.first().width, before.first().height), QSize(640, 360));
    playback.state.crop_video_by_aspection(4.0 / 3.0);
    playback.feed();
    const QVector<QueuedFrame> after = playback.drain(AVMEDIA_TYPE_VIDEO);
    QVERIFY(!after.isEmpty());
    // Only the last picture is checked for the new size, since pictures queued before the change
    // may still come out at 640x360.
    QCOMPARE(QSize(after.last().width, after.last().height), QSize(480, 360));
    QCOMPARE(configurations(), 2);
}

void VideoDecoderTest::failingChainIsDroppedAndNextTried_data()
{
    // "remaining" is the list after playback: failed chains are taken out and the working one
    // stays. With no working chain the pictures pass at their own size.
    QTest::addColumn<QStringList>("chains");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QSize>("size");
    QTest::newRow("bad then crop") << QStringList{"nosuchfilter=1", "crop=320:180"}
                                   << QStringList{"crop=320:180"} << QSize(320, 180);
    QTest::newRow("only bad") << QStringList{"nosuchfilter=1"} << QStringList() << QSize(640, 360);
    // The two bad entries fail differently: 9999x9999 is a known filter asking for more than the
    // 640x360 picture has, while the other names a filter that does not exist.
    QTest::newRow("two bad then crop")
        << QStringList{"crop=9999:9999", "nosuchfilter", "crop=320:180"}
        << QStringList{"crop=320:180"} << QSize(320, 180);
}

void VideoDecoderTest::failingChainIsDroppedAndNextTried()
{
    QFETCH(QStringList, chains);
    QFETCH(QStringList, remaining);
    QFETCH(QSize, size);

    const QString path = makeClip("wide.mkv", 640, 360, kH264);
    TestPlayback playback;
    for (const QString& chain : chains)
        playback.state.opt_add_vfilter(av_strdup(qPrintable(chain)));
    QString error;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_VIDEO);
    // The full 50 shows that no picture is lost while a chain fails and the next one is tried.
    QCOMPARE(frames.size(), 50);
    for (const QueuedFrame& frame : frames)
        QCOMPARE(QSize(frame.width, frame.height), size);
    QCOMPARE(playback.state.vfilters(), remaining);
}

void VideoDecoderTest::decodingTimestamps()
{
    // B-frames: decoding order differs from presentation order.
    const QString path = makeClip("bframes.mp4", 320, 240, kH264, {"-bf", "2", "-g", "25"});
    QVERIFY(!path.isEmpty());

    // The expected times are read straight from the packets, independently of the decoder under
    // test. Both lists are in file order, which is decoding order.
    QVector<double> packetDts;
    QVector<double> packetPts;
    {
        QString error;
        AVFormatContextPtr input = openAndProbeInput(path, &error);
        QVERIFY(input);
        // Packet times count in units of the stream's time base; the factor turns them into
        // seconds.
        const double tb = av_q2d(input->streams[0]->time_base);
        AVPacket* pkt = av_packet_alloc();
        while (av_read_frame(input.get(), pkt) >= 0) {
            packetDts << pkt->dts * tb;
            packetPts << pkt->pts * tb;
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    // Proves that the clip really has reordered pictures. If both lists were equal, the two modes
    // below could not be told apart.
    QVERIFY(packetDts != packetPts);
    // Sorting puts the presentation times in the order in which pictures leave the decoder. It has
    // to follow the comparison above, which needs file order.
    std::sort(packetPts.begin(), packetPts.end());

    // With 0 the pictures carry decoding timestamps, with -1 presentation timestamps.
    for (int reorder : {0, -1}) {
        TestPlayback playback;
        playback.state.options().decoder_reorder_pts = reorder;
        QString error;
        QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
        playback.feed();
        const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_VIDEO);
        QCOMPARE(frames.size(), packetDts.size());
        QVector<double> times;
        // Pictures without a timestamp are left out of the list but still counted in frames, which
        // the checks below rely on.
        for (const QueuedFrame& frame : frames) {
            if (!std::isnan(frame.pts))
                times << frame.pts;
        }
        // Pictures come out in presentation order. With decoding timestamps
        // each carries the timestamp of the packet that was being decoded
        // when it came out, the decoder's delay later; the pictures drained
        // at the end came from no packet and have none.
        const QVector<double> expected =
            reorder == 0 ? packetDts.mid(packetDts.size() - times.size()) : packetPts;
        // With B-frames the decoder holds pictures back, so at least one must come out at the end
        // without a timestamp. If 2 of 50 did, times would have 48 entries and be compared with
        // the decoding times from the third packet on.
        if (reorder == 0)
            QVERIFY(times.size() < frames.size());
        QCOMPARE(times.size(), expected.size());
        for (int i = 0; i < times.size(); ++i)
            QVERIFY2(std::fabs(times[i] - expected[i]) < 1e-6,
                     qPrintable(QString("reorder %1, picture %2: %3 vs %4")
                                    .arg(reorder).arg(i).arg(times[i]).arg(expected[i])));
        // Shows that the pictures without a timestamp are at the end: as many pictures as there
        // are times, counted from the front, must have one.
        for (int i = 0; i < times.size(); ++i)
            QVERIFY(!std::isnan(frames[i].pts));
    }
}

void VideoDecoderTest::latePicturesDroppedEarly_data()
{
    // The sound is made the master clock in the test, so "unless video is master" must drop just
    // as "always" does.
    QTest::addColumn<int>("framedrop");
    QTest::addColumn<bool>("drops");
    QTest::newRow("unless video is master") << -1 << true;
    QTest::newRow("always") << 1 << true;
    QTest::newRow("never") << 0 << false;
}

void VideoDecoderTest::latePicturesDroppedEarly()
{
    QFETCH(int, framedrop);
    QFETCH(bool, drops);
    const QString path = makeClip("formats.mkv", 320, 240, kH264);
    TestPlayback playback;
    playback.state.options().framedrop = framedrop;
    QString error;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
    VideoState* is = playback.is;

    // The sound (the master) is already 1.5 s in, and the picture clock
    // belongs to the current generation.
    AVStream* soundStandIn = is->video_avstream;
    // The clip has no sound, so its video stream stands in for one, which lets the audio clock act
    // as the master.
    is->audio_avstream = soundStandIn;
    CorePlayerClock::set_clock(&is->audio_clk, 1.5, is->audioq.serial);
    // Pausing freezes the clock at 1.5 s, so the result does not hang on how fast the machine
    // decodes.
    is->audio_clk.paused = 1;
    CorePlayerClock::set_clock(&is->video_clk, 0.0, 1);

    // Feeding starts only after the clocks are set, so that the first picture is already judged
    // against them.
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_VIDEO);
    const int dropped = is->early_frame_drops;
    // Each picture is either queued or counted as dropped; none may vanish uncounted.
    QCOMPARE(frames.size() + dropped, 50);
    if (drops) {
        // Late pictures go while packets wait behind them; once the queue
        // runs dry the rest is kept.
        QVERIFY2(dropped >= 30, qPrintable(QString::number(dropped)));
        // Pictures after 1.5 s are not late, so the end of the clip, at 1.96 s, must survive.
        QVERIFY(frames.last().pts > 1.9);
    } else {
        QCOMPARE(dropped, 0);
    }
    is->audio_avstream = nullptr;
}

void VideoDecoderTest::seekFlushQueuesNoOldGeneration_data()
{
    QTest::addColumn<bool>("exact");
    QTest::addColumn<double>("firstPts");
    // Key frames every 0.4 s: a seek to 1 s starts at the one at 0.8 s,
    // unless it is exact.
    QTest::newRow("to the key frame before") << false << 0.8;
    QTest::newRow("exactly") << true << 1.0;
}

// Seeks while the picture queue is full and checks that pictures of the old generation stay few
// and come before the new ones.
void VideoDecoderTest::seekFlushQueuesNoOldGeneration()
{
    QFETCH(bool, exact);
    QFETCH(double, firstPts);
    const QString path = makeClip("gop10.mkv", 320, 240, kH264, {"-g", "10"});
    QVERIFY(!path.isEmpty());
    TestPlayback playback;
    QString error;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
    playback.feed();

    // Nobody reads: the decoder fills the picture queue and waits with the
    // next picture in hand.
    const QVector<QueuedFrame> early = playback.take(AVMEDIA_TYPE_VIDEO, 2);
    QCOMPARE(early.size(), 2);
    FrameQueue* queued = playback.frameQueue(AVMEDIA_TYPE_VIDEO);
    QTRY_VERIFY_WITH_TIMEOUT(queued->count == queued->capacity, 20000);

    playback.seekTo(1.0, exact);
    playback.feed();
    const QVector<QueuedFrame> frames = playback.drain(AVMEDIA_TYPE_VIDEO);

    // The drained list holds both generations. Once a picture of serial 2 was seen, another of
    // serial 1 means that the decoder queued a stale picture after the flush.
    int old = 0;
    bool seenNew = false;
    for (const QueuedFrame& frame : frames) {
        if (frame.serial == 1) {
            QVERIFY2(!seenNew, "an old picture came after the new generation began");
            ++old;
        } else {
            QCOMPARE(frame.serial, 2);
            seenNew = true;
        }
    }
    // Only what was queued or in hand at the seek: the ring (3 slots, one
    // kept) and the picture the decoder was holding.
    QVERIFY2(old <= 3, qPrintable(QString::number(old)));
    // Must come before the search below: without a picture of serial 2 the iterator would be the
    // end and could not be read.
    QVERIFY(seenNew);
    const auto firstNew = std::find_if(frames.begin(), frames.end(),
                                       [](const QueuedFrame& f) { return f.serial == 2; });
    QVERIFY2(std::fabs(firstNew->pts - firstPts) < 0.001, qPrintable(QString::number(firstNew->pts)));
    // Counts the pictures from the first new one to the end of the clip. From 1.0 s these are
    // numbers 25 to 49, so 25; from 0.8 s there are (1.0 - 0.8) * 25 = 5 more, so 30.
    QCOMPARE(frames.end() - firstNew, 25 + qRound((1.0 - firstNew->pts) * 25));
}

void VideoDecoderTest::exactSeekShowsThePictureOnScreenThere_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<QVector<double>>("shown"); // the new generation's pictures
    // One picture a second: at 2.5 s the one of 2 s is on the screen.
    QTest::newRow("between two pictures") << 2.5 << QVector<double>{2, 3, 4};
    // Past the last picture: the last one stays.
    QTest::newRow("past the last picture") << 7.0 << QVector<double>{4};
}

void VideoDecoderTest::exactSeekShowsThePictureOnScreenThere()
{
    QFETCH(double, target);
    QFETCH(QVector<double>, shown);
    QString error;
    // Five pictures at 0, 1, 2, 3 and 4 s. The x264 settings leave a single key frame at the
    // start, so decoding after a seek begins at 0 s and the decoder itself has to discard what
    // lies before the target.
    const QString path = TestMedia::make(
        "one-picture-a-second.mkv",
        TestMedia::testPicture(320, 240, 1, 5) + kH264
            + QStringList{"-x264-params", "keyint=250:min-keyint=250:scenecut=0"},
        &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    TestPlayback playback;
    QVERIFY2(playback.start(path, AVMEDIA_TYPE_VIDEO, &error), qPrintable(error));
    // Seeks before any packet is fed, so the pictures wanted are those of the second generation.
    playback.seekTo(target, true);
    playback.feed();
    // Only pictures of serial 2 are collected; for the target 2.5 s that must leave 2, 3 and 4 s,
    // with 0 and 1 s discarded.
    QVector<double> pts;
    for (const QueuedFrame& frame : playback.drain(AVMEDIA_TYPE_VIDEO))
        if (frame.serial == 2)
            pts << frame.pts;
    QCOMPARE(pts, shown);
}

QTEST_GUILESS_MAIN(VideoDecoderTest)
#include "tst_videodecoder.moc"
