/*
 * Opens a generated colour-bar clip as the player does, with hardware decoding set up in various
 * ways, and checks that software decoding takes over with the right colours when a device cannot
 * be used. Settings reach the player through a ConfigFile installed as the global instance just
 * for the opening; the outcome is read from the captured log, the codec context and the pixels.
 * Two more tests leave the player out and exercise CorePlayerState::get_hw_format, which finds its
 * VideoState through the codec context's opaque pointer and answers the codec's offer of formats.
 */
#include "configfile.h"
#include "logcapture.h"
#include "testenvironment.h"
#include "testmedia.h"
#include "testplayback.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The shipped Linux device list.
const char kLinuxDevices[] = "vdpau,vaapi,nvdec,dxva2,d3d11va2,d3d11va,xvmc";

// An empty path means the clip could not be made; callers check for that before they use it.
QString barsClip()
{
    return TestMedia::makeOrWarn("hwaccel-bars.mp4",
                                 {"-f", "lavfi", "-i", "smptebars=size=320x240:rate=25:duration=2",
                                  "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

// The seven 75% bars of the top of the picture, left to right.
const QVector<QRgb> kBars = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191),
                             qRgb(0, 191, 0),     qRgb(191, 0, 191), qRgb(191, 0, 0),
                             qRgb(0, 0, 191)};

// Returns an empty string if the bars match, else a text about the first bar that is off. A null
// image counts as a mismatch, so a run that decoded nothing fails here too.
QString barMismatch(const QImage& image)
{
    if (image.isNull())
        return "no picture";
    for (int i = 0; i < kBars.size(); ++i) {
        // Seven bars make fourteen half bars, and the centres lie at the odd ones: in a picture
        // 320 wide, bar 0 is sampled at x = 22 and bar 6 at x = 297. A quarter of the way down is
        // well inside the tall upper bars.
        const QPoint centre((2 * i + 1) * image.width() / 14, image.height() / 4);
        const QRgb seen = image.pixel(centre);
        const QRgb want = kBars[i];
        // Lossy coding and the conversion from YUV shift the values a little. Neighbouring bars
        // differ by 191 in at least one channel, so 24 still tells them apart.
        if (qAbs(qRed(seen) - qRed(want)) > 24 || qAbs(qGreen(seen) - qGreen(want)) > 24
            || qAbs(qBlue(seen) - qBlue(want)) > 24)
            return QString("bar %1 is #%2, not #%3").arg(i).arg(seen & 0xffffff, 6, 16, QChar('0'))
                .arg(want & 0xffffff, 6, 16, QChar('0'));
    }
    return QString();
}

// Thread count the decoder gets without hardware decoding.
int softwareThreadCount(const QString& path)
{
    TestPlayback playback;
    QString error;
    if (!playback.openVideoAsPlayer(path, &error))
        return -1;
    return playback.is->video_dec.codec_context->thread_count;
}

} // namespace

class HwaccelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fallsBackToSoftware_data();
    void fallsBackToSoftware();
    void userSwitchOverridesTheApplicationDefault();
    void formatNegotiation_data();
    void formatNegotiation();
    void decodesWhenTheProbeLearntNoFormat();
};

// An empty device leaves the user's choice unset, so the application's list decides; an empty
// vdpauDriver leaves the environment alone. The log column names lines that must all appear, in
// any order and among others.
void HwaccelTest::fallsBackToSoftware_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QByteArray>("vdpauDriver");
    QTest::addColumn<QStringList>("log");

    // nvdec, d3d11va2 and xvmc are in the shipped list, yet are expected to end just like the
    // invented name: no device is found for them.
    const QStringList notFound = {"Hwaccel device not found"};
    // These lines follow one attempt: the name is known, the codec has a format for it, creating
    // the device fails, software takes over. The default row expects the same, because vdpau heads
    // kLinuxDevices.
    const QStringList vdpauFails = {"found device:  vdpau", "hwaccel device found for format:  vdpau",
                                    "Failed to create specified HW device.",
                                    "hwaccel init failed, try software"};
    QTest::newRow("list default (vdpau)") << QString() << QByteArray() << vdpauFails;
    QTest::newRow("vdpau") << "vdpau" << QByteArray() << vdpauFails;
    QTest::newRow("vaapi") << "vaapi" << QByteArray()
                           << QStringList{"found device:  vaapi", "Failed to create specified HW device.",
                                          "hwaccel init failed, try software"};
    QTest::newRow("nvdec") << "nvdec" << QByteArray() << notFound;
    QTest::newRow("dxva2") << "dxva2" << QByteArray()
                           << QStringList{"Decoder h264 does not support device type dxva2."};
    QTest::newRow("d3d11va2") << "d3d11va2" << QByteArray() << notFound;
    QTest::newRow("d3d11va") << "d3d11va" << QByteArray()
                             << QStringList{"Decoder h264 does not support device type d3d11va."};
    QTest::newRow("xvmc") << "xvmc" << QByteArray() << notFound;
    QTest::newRow("unknown") << "no-such-device" << QByteArray() << notFound;
    // The OpenGL VDPAU driver opens a device on the X display, but cannot
    // decode: the codec leaves the device format out of its second offer.
    QTest::newRow("device format not offered") << "vdpau" << QByteArray("va_gl")
                                               << QStringList{"hwaccel device found for format:  vdpau",
                                                              "Failed to get HW surface format."};
}

// Runs one row: measures the software baseline, installs the settings, opens and decodes, then
// judges log, decoder, colours and thread count once the player is gone.
void HwaccelTest::fallsBackToSoftware()
{
    QFETCH(QString, device);
    QFETCH(QByteArray, vdpauDriver);
    QFETCH(QStringList, log);
    ZENTAVO_REQUIRE(!qEnvironmentVariableIsEmpty("DISPLAY"),
                    QStringLiteral("no X display: the VDPAU and VAAPI devices are tried on it"));

    const QString path = barsClip();
    QVERIFY(!path.isEmpty());
    // Has to come before the store below is installed, so that this opening does not see the
    // hardware settings. The result is what threads is compared with at the end.
    const int autoThreads = softwareThreadCount(path);
    QVERIFY(autoThreads > 0);

    QTemporaryDir dir;
    ConfigFile store({dir.filePath("app.conf"), dir.filePath("user.conf"), dir.path()});
    store["app.hwaccel.preferred_device.linux"] = kLinuxDevices;
    store["user.hwaccel.enable"] = "1";
    if (!device.isEmpty())
        store["user.hwaccel.preferred_device"] = device;
    ConfigFile::setInstance(&store);
    const QByteArray previousDriver = qgetenv("VDPAU_DRIVER");
    if (!vdpauDriver.isEmpty())
        qputenv("VDPAU_DRIVER", vdpauDriver);

    // Has to exist before the player opens, which is when devices are tried, and outlives the
    // player's block so that the lines can be checked afterwards.
    LogCapture capture;
    QImage picture;
    // Starts as true so that the later check passes only if the player itself reported software
    // decoding.
    bool hardware = true;
    int threads = 0;
    {
        // The block ends the player's life before VDPAU_DRIVER is changed back.
        TestPlayback playback;
        QString error;
        const bool started = playback.openVideoAsPlayer(path, &error);
        // The instance points at a local object. It is cleared before the next check, because a
        // failing QVERIFY2 returns at once and would leave the pointer dangling.
        ConfigFile::setInstance(nullptr);
        QVERIFY2(started, qPrintable(error));
        // The switch stays on even though the device failed: it reflects the setting, while
        // hardware_decoding below tells what is really in use.
        QVERIFY(playback.state.hwaccel_enable);
        threads = playback.is->video_dec.codec_context->thread_count;
        playback.feed(10);
        picture = playback.takePicture();
        hardware = CorePlayerState::hardware_decoding(playback.is);
    }
    if (vdpauDriver.isEmpty())
        qunsetenv("VDPAU_DRIVER");
    if (!previousDriver.isEmpty())
        qputenv("VDPAU_DRIVER", previousDriver);

    for (const QString& line : log)
        QVERIFY2(capture.contains(line), qPrintable("log lacks: " + line));
    QVERIFY(!hardware);
    const QString mismatch = barMismatch(picture);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // A device that never came up leaves the automatic thread count; one
    // that was attached keeps the codec to the one thread it opened with.
    if (!log.contains("Failed to get HW surface format."))
        QCOMPARE(threads, autoThreads);
}

void HwaccelTest::userSwitchOverridesTheApplicationDefault()
{
    const QString path = barsClip();
    QVERIFY(!path.isEmpty());
    struct Case {
        QString user;
        QString app;
        bool enabled;
    };
    // An empty user value leaves the decision to the application, and "0" or "1" overrides it
    // either way. "yes" is not treated as empty: with the application at "1" the result is still
    // off.
    const QVector<Case> cases = {
        {"", "0", false}, {"", "1", true}, {"0", "1", false}, {"1", "0", true}, {"yes", "1", false}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ConfigFile store({dir.filePath("app.conf"), dir.filePath("user.conf"), dir.path()});
        store["app.hwaccel.enable"] = c.app;
        store["user.hwaccel.enable"] = c.user;
        // A device that cannot be found turns an attempt into one known log line, without any
        // driver or display.
        store["user.hwaccel.preferred_device"] = "no-such-device";
        ConfigFile::setInstance(&store);
        // A fresh capture for each case, so that a line logged by an earlier case cannot count for
        // this one.
        LogCapture capture;
        TestPlayback playback;
        QString error;
        const bool started = playback.openVideoAsPlayer(path, &error);
        ConfigFile::setInstance(nullptr);
        QVERIFY2(started, qPrintable(error));
        QCOMPARE(playback.state.hwaccel_enable, c.enabled);
        // Only an enabled switch tries a device at all.
        QCOMPARE(capture.contains("Hwaccel device not found"), c.enabled);
    }
}

// The wanted device format is VDPAU in every row. Where only VAAPI is offered as a device format,
// the answer must be a software format from the offer, or none.
void HwaccelTest::formatNegotiation_data()
{
    QTest::addColumn<QVector<int>>("offered"); // without the closing none
    QTest::addColumn<int>("probed");           // the context's format before the offer
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("device");          // hardware decoding reported active

    const int vdpau = AV_PIX_FMT_VDPAU;
    const int vaapi = AV_PIX_FMT_VAAPI;
    QTest::newRow("device format offered")
        << QVector<int>{vdpau, AV_PIX_FMT_YUV420P} << int(AV_PIX_FMT_YUV420P) << vdpau << true;
    QTest::newRow("not offered, probe learnt none")
        << QVector<int>{vaapi, AV_PIX_FMT_YUV420P} << int(AV_PIX_FMT_NONE) << int(AV_PIX_FMT_YUV420P)
        << false;
    // GRAY8 was probed but is not on offer, so it cannot be the answer; the first software format
    // offered, YUVJ420P, is.
    QTest::newRow("not offered, probed format not offered either")
        << QVector<int>{vaapi, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P} << int(AV_PIX_FMT_GRAY8)
        << int(AV_PIX_FMT_YUVJ420P) << false;
    // The probed YUV420P would be usable, but the codec did not offer it, so the answer is none.
    QTest::newRow("only device formats") << QVector<int>{vaapi} << int(AV_PIX_FMT_YUV420P)
                                         << int(AV_PIX_FMT_NONE) << false;
}

// Calls the callback directly, on a context that is never opened with a codec; only the fields set
// here describe the situation.
void HwaccelTest::formatNegotiation()
{
    QFETCH(QVector<int>, offered);
    QFETCH(int, probed);
    QFETCH(int, chosen);
    QFETCH(bool, device);

    VideoState is;
    is.hw_pixel_format = AV_PIX_FMT_VDPAU;
    // Starts as the opposite of the expected result, so the check at the end proves that the
    // callback wrote the flag, whether to true or to false.
    is.hw_surfaces_negotiated = !device;
    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    ctx->opaque = &is;
    ctx->pix_fmt = AVPixelFormat(probed);
    QVector<AVPixelFormat> list;
    for (int format : offered)
        list << AVPixelFormat(format);
    // The callback gets a bare pointer without a length, so this entry marks where the offer ends.
    list << AV_PIX_FMT_NONE;
    const AVPixelFormat answer = CorePlayerState::get_hw_format(ctx, list.constData());
    // Freed before the comparisons, since a failing QCOMPARE leaves the function at once.
    avcodec_free_context(&ctx);
    QCOMPARE(int(answer), chosen);
    QCOMPARE(bool(is.hw_surfaces_negotiated), device);
}

void HwaccelTest::decodesWhenTheProbeLearntNoFormat()
{
    // A device whose surfaces the codec never offers here, and a context
    // that knows no picture format (a live stream probed before any key
    // frame): the callback's answer is all the codec has to go by.
    const QString path = barsClip();
    QVERIFY(!path.isEmpty());
    QString error;
    AVFormatContextPtr input = openAndProbeInput(path, &error);
    QVERIFY2(input, qPrintable(error));
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    QVERIFY(index >= 0);
    AVStream* stream = input->streams[index];
    VideoState is;
    is.hw_pixel_format = AV_PIX_FMT_D3D11;
    AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
    QVERIFY(avcodec_parameters_to_context(ctx, stream->codecpar) >= 0);
    // Has to follow avcodec_parameters_to_context, which copies the probed format in, and precede
    // avcodec_open2. Otherwise the context would know the format after all.
    ctx->pix_fmt = AV_PIX_FMT_NONE;
    ctx->pkt_timebase = stream->time_base;
    ctx->opaque = &is;
    ctx->get_format = CorePlayerState::get_hw_format;
    QVERIFY(avcodec_open2(ctx, avcodec_find_decoder(ctx->codec_id), nullptr) >= 0);

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    QImage picture;
    // Stops at the first picture. A packet that yields no frame yet just leads to the next one,
    // and if the file ends first, the null picture is reported by barMismatch.
    while (picture.isNull() && av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(ctx, packet) >= 0
            && avcodec_receive_frame(ctx, frame) >= 0) {
            // RGB32 keeps each pixel as a 32-bit word, which lies in memory as B, G, R, A on a
            // little-endian machine. The scaler can therefore write BGRA straight into the image.
            picture = QImage(frame->width, frame->height, QImage::Format_RGB32);
            SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT,
                                                nullptr, nullptr, nullptr);
            QVERIFY(scaler);
            // BGRA is packed into one plane, so the other entries stay empty. The stride comes
            // from the image, whose rows may be padded.
            uint8_t* planes[] = {picture.bits(), nullptr, nullptr, nullptr};
            const int strides[] = {int(picture.bytesPerLine()), 0, 0, 0};
            sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
            sws_freeContext(scaler);
        }
        // Done for packets of other streams and refused ones too, as the next read reuses the same
        // packet.
        av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    const QString mismatch = barMismatch(picture);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // Confirms that the picture came by way of a software format, with no agreement on device
    // surfaces.
    QVERIFY(!is.hw_surfaces_negotiated);
}

QTEST_GUILESS_MAIN(HwaccelTest)
#include "tst_hwaccel.moc"
