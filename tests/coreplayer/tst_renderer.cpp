/*
 * Checks what the player really puts on the screen: the tests play short generated clips or draw
 * text, grab the window's pixels and measure colours and positions in them. init() makes a fresh
 * player for each test and output kind, and cleanup() closes and deletes it. show() carries a clip
 * from opening to the first swapped picture and returns the grab, which boxOf() and the colour
 * tests turn into a rectangle to compare. The colour test takes its expected values from the
 * ffmpeg tool instead. The window has to be exposed before anything is drawn or grabbed, and the
 * waits keep the event loop running so that drawing can go on.
 */
#include "coreplayer.h"
#include "testmain.h"
#include "testmedia.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <QElapsedTimer>
#include <QScreen>
#include <QProcess>
#include <QtTest>

#include <cmath>

// Lets the output kind be stored in a QVariant, which the test data column and QFETCH_GLOBAL need.
Q_DECLARE_METATYPE(CorePlayer::OutputKind)

namespace {

using TestMedia::makeOrWarn;

// The ffmpeg tool's RGB picture of the first frame, with the given matrix
// and range.
QImage referencePicture(const QString& path, int width, int height, const QString& matrix,
                        const QString& range)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-nostdin", "-v", "error", "-i", path, "-frames:v", "1", "-vf",
                  QString("scale=in_color_matrix=%1:in_range=%2:flags=accurate_rnd+full_chroma_int,"
                          "format=rgb24")
                      .arg(matrix, range),
                  "-f", "rawvideo", "-"});
    // The result is not looked at here: if ffmpeg is missing, fails or takes over a minute, the
    // byte count below does not fit and the caller gets a null image.
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // One frame of three bytes a pixel: 640x360 must give exactly 691200 bytes.
    if (bytes.size() != width * height * 3)
        return QImage();
    // This QImage only points into bytes, which go away on return, so copy() is needed to give the
    // result its own pixels. The line length is passed because ffmpeg does not pad its rows, while
    // QImage would otherwise assume rows aligned to four bytes.
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), width, height, width * 3,
                  QImage::Format_RGB888)
        .copy();
}

// Mean absolute difference per channel over a square around (x, y).
QVector<double> meanError(const QImage& a, const QImage& b, int x, int y, int radius = 3)
{
    // The sums are in the order red, green, blue. Radius 3 averages 7 x 7 = 49 pixels, which evens
    // out rounding in single ones; the point must lie at least that far inside both images.
    QVector<double> sums(3, 0.0);
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QColor ca = a.pixelColor(x + dx, y + dy);
            const QColor cb = b.pixelColor(x + dx, y + dy);
            sums[0] += std::abs(ca.red() - cb.red());
            sums[1] += std::abs(ca.green() - cb.green());
            sums[2] += std::abs(ca.blue() - cb.blue());
            ++count;
        }
    }
    for (double& sum : sums)
        sum /= count;
    return sums;
}

// Allows a few steps above 0, so that rounding in the colour conversion still counts as black.
bool isDark(const QColor& c)
{
    return c.red() < 8 && c.green() < 8 && c.blue() < 8;
}

// The bounding box of the pixels of one colour.
QRect boxOf(const QImage& image, const std::function<bool(const QColor&)>& match)
{
    // Starts as a null rectangle and grows by each matching pixel. Without a match it stays empty,
    // which the tests read as "not shown"; a single stray match far away would stretch it.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Differs from isYellow() only in green, below 60 against above 180, so no pixel can count as both
// and yellow text stands out from a red picture.
bool isRed(const QColor& c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; }
// Red, perhaps darkened where multisampling blends an edge pixel.
bool isReddish(const QColor& c) { return c.red() > 120 && c.green() < 60 && c.blue() < 60; }
bool isYellow(const QColor& c) { return c.red() > 180 && c.green() > 180 && c.blue() < 60; }
bool isGreen(const QColor& c) { return c.red() < 60 && c.green() > 180 && c.blue() < 60; }

} // namespace

// Each row of each test gets a player of its own, so an added filter, a changed aspect or a drawn
// text cannot reach the next one. The _data slots supply the rows.
class RendererTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void colourMatchesTheReference_data();
    void colourMatchesTheReference();
    void pictureKeepsItsAspect_data();
    void pictureKeepsItsAspect();
    void cropToggledTwiceRestoresThePicture();
    void sizeChangeRecreatesTheTexture();
    void oddSizeKeepsItsLastColumnAndRow();
    void bottomUpPicturesAreDrawnUpright();
    void textRows_data();
    void textRows();
    void clearTextHidesAndDrawShowsAgain();
    void textIsDrawnOverThePicture();
    void textureWithoutPictureDrawsNothing();

private:
    // Plays path in a player of the given size; returns the shown picture
    // once it is on screen.
    QImage show(const QString& path, QSize size);
    // What the X server shows in the player's window.
    QImage grab()
    {
        // Taken from the screen rather than by asking the widget to paint itself, so it holds what
        // the output really presented. The fixed format gives grabs from both outputs the same
        // layout.
        return QGuiApplication::primaryScreen()->grabWindow(m_player->winId()).toImage().convertToFormat(
            QImage::Format_RGB888);
    }

    // Owned by the test and valid only between init() and cleanup().
    CorePlayer* m_player = nullptr;
};

// Every test runs with each picture output.
void RendererTest::initTestCase_data()
{
    QTest::addColumn<CorePlayer::OutputKind>("output");
    QTest::newRow("opengl") << CorePlayer::OutputKind::OpenGL;
    QTest::newRow("raster") << CorePlayer::OutputKind::Raster;
}

void RendererTest::init()
{
    QFETCH_GLOBAL(CorePlayer::OutputKind, output);
    m_player = new CorePlayer(nullptr, output);
    // Catches a player that uses another output than the one asked for; the tests would then pass
    // without having tried it.
    QCOMPARE(m_player->outputKind(), output);
}

void RendererTest::cleanup()
{
    m_player->close();
    delete m_player;
    m_player = nullptr;
}

// Returns a null image if the window is not exposed, the file does not open or no picture comes
// within 20 s.
QImage RendererTest::show(const QString& path, QSize size)
{
    m_player->resize(size);
    m_player->show();
    if (!QTest::qWaitForWindowExposed(m_player))
        return QImage();
    // Counted before open(), so that even a picture swapped before open() returns is seen as new
    // by the loop below.
    const int64_t before = m_player->renderer()->picturesSwapped();
    if (m_player->open(path) != 0)
        return QImage();
    QElapsedTimer timer;
    timer.start();
    while (m_player->renderer()->picturesSwapped() == before) {
        if (timer.elapsed() > 20000)
            return QImage();
        // qWait() runs the event loop. A plain sleep would block the GUI thread, which has to
        // serve the output's requests before a picture can appear.
        QTest::qWait(10);
    }
    return grab();
}

void RendererTest::colourMatchesTheReference_data()
{
    QTest::addColumn<QString>("pixelFormat");
    QTest::addColumn<QString>("colorSpace"); // as tagged in the file
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("matrix"); // the reference's name for it
    // Two pixel formats with two matrices and two ranges make eight rows, each run with both
    // outputs.
    for (const char* format : {"yuv420p", "nv12"}) {
        QTest::addRow("%s BT.709 limited", format) << format << "bt709" << "tv" << "bt709";
        QTest::addRow("%s BT.601 limited", format) << format << "smpte170m" << "tv" << "smpte170m";
        QTest::addRow("%s BT.709 full", format) << format << "bt709" << "pc" << "bt709";
        QTest::addRow("%s BT.601 full", format) << format << "smpte170m" << "pc" << "smpte170m";
    }
}

void RendererTest::colourMatchesTheReference()
{
    QFETCH(QString, pixelFormat);
    QFETCH(QString, colorSpace);
    QFETCH(QString, range);
    QFETCH(QString, matrix);
    // Window and clip have the same size, so nothing is scaled and a point means the same pixel in
    // the grab and in the reference.
    const QSize size(640, 360);
    // Raw video keeps the encoder from changing the colours: what differs in the end comes from
    // the conversion to RGB. The tags in the file are what the player has to choose matrix and
    // range by.
    const QString path = makeOrWarn(
        QString("bars-%1-%2-%3.mkv").arg(pixelFormat, colorSpace, range),
        {"-f", "lavfi", "-i", "smptehdbars=size=640x360:rate=25:duration=2", "-vf",
         "format=" + pixelFormat, "-c:v", "rawvideo", "-colorspace", colorSpace, "-color_range",
         range});
    QVERIFY(!path.isEmpty());
    // The bars do not move, so the first frame is a fair reference for whichever picture the grab
    // caught.
    const QImage reference = referencePicture(path, size.width(), size.height(), matrix, range);
    QVERIFY(!reference.isNull());

    const QImage shown = show(path, size);
    QCOMPARE(shown.size(), size);
    // The centre of each of the seven bars of the top row and of the grey
    // and black patches of the bottom row.
    QVector<QPoint> points;
    // The middles of seven equal parts of the width: for i = 0 x is 640 * 1 / 14 = 45, for i = 3
    // it is 320 and for i = 6 it is 594, all at y = 120.
    for (int i = 0; i < 7; ++i)
        points << QPoint(size.width() * (2 * i + 1) / 14, size.height() / 3);
    points << QPoint(size.width() / 2, size.height() * 15 / 16);
    double worst = 0;
    QStringList figures;
    for (const QPoint& point : points) {
        const QVector<double> error = meanError(shown, reference, point.x(), point.y());
        // Keeps the largest error of any point and channel, so that one wrong bar cannot hide
        // behind the average of the others.
        worst = std::max({worst, error[0], error[1], error[2]});
        figures << QString::asprintf("%.1f/%.1f/%.1f", error[0], error[1], error[2]);
    }
    // Printed on success as well, which shows how close to the limit of 2 a passing run came.
    qInfo("%s mean abs error per bar (R/G/B, of 255): %s", QTest::currentDataTag(),
          qPrintable(figures.join(' ')));
    QVERIFY2(worst <= 2.0, qPrintable(figures.join(' ')));
}

void RendererTest::pictureKeepsItsAspect_data()
{
    QTest::addColumn<QStringList>("extra");
    // For a window of 640x360. A 4:3 picture fills the height: 360 * 4 / 3 = 480 wide, leaving
    // (640 - 480) / 2 = 80 on each side. An 8:3 picture fills the width: 640 * 3 / 8 = 240 high,
    // leaving (360 - 240) / 2 = 60 above and below.
    QTest::addColumn<QRect>("picture"); // where the picture must be
    // 4:3 in 16:9: bars of 80 pixels left and right.
    QTest::newRow("4:3 pillarbox") << QStringList{"-vf", "format=yuv420p"} << QRect(80, 0, 480, 360);
    // 320x240 with samples twice as wide: 8:3, so bars above and below.
    QTest::newRow("anamorphic letterbox")
        << QStringList{"-vf", "setsar=2/1,format=yuv420p"} << QRect(0, 60, 640, 240);
}

void RendererTest::pictureKeepsItsAspect()
{
    QFETCH(QStringList, extra);
    QFETCH(QRect, picture);
    // The row's name goes into the file name, so that the two clips, made with different filters,
    // do not take each other's place.
    const QString path =
        makeOrWarn(QString("white-%1.mkv").arg(QTest::currentDataTag()).replace(' ', '-'),
                   QStringList{"-f", "lavfi", "-i", "color=c=white:size=320x240:rate=25:duration=2"}
                       + extra + QStringList{"-c:v", "libx264"});
    QVERIFY(!path.isEmpty());
    const QImage shown = show(path, QSize(640, 360));
    // The clip is plain white on black bars, so the red channel alone tells picture from bar.
    const QRect white = boxOf(shown, [](const QColor& c) { return c.red() > 200; });
    // Every edge may be off by one pixel, for the rounding of the scaled size.
    QVERIFY2(std::abs(white.left() - picture.left()) <= 1 && std::abs(white.right() - picture.right()) <= 1
                 && std::abs(white.top() - picture.top()) <= 1
                 && std::abs(white.bottom() - picture.bottom()) <= 1,
             qPrintable(QString("%1,%2 %3x%4").arg(white.x()).arg(white.y()).arg(white.width()).arg(white.height())));
    // The bars are black.
    QVERIFY(isDark(shown.pixelColor(picture.left() > 0 ? 5 : 320, picture.top() > 0 ? 5 : 180)));
}

void RendererTest::cropToggledTwiceRestoresThePicture()
{
    const QString path = makeOrWarn(
        "wide-white.mkv", {"-f", "lavfi", "-i", "color=c=white:size=640x360:rate=25:duration=10",
                           "-c:v", "libx264", "-g", "5"});
    // The picture fills the window at first; the later return to a width of 640 is measured
    // against this.
    const QImage full = show(path, QSize(640, 360));
    QCOMPARE(boxOf(full, [](const QColor& c) { return c.red() > 200; }).width(), 640);

    // Grabs afresh on each call, as QTRY_COMPARE repeats it until the width fits or the time is
    // up.
    auto widthNow = [&] { return boxOf(grab(), [](const QColor& c) { return c.red() > 200; }).width(); };
    m_player->toggleVideoAspection();
    QCOMPARE(m_player->getVideoAspection(), 43);
    // At a height of 360, a width of 480 is 4:3. The new aspect shows only once it is drawn, so
    // the width is polled while the setting itself is compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(widthNow(), 480, 20000);
    m_player->toggleVideoAspection();
    // With 0 the picture has its own aspect again, 16:9 here, and fills the 640 pixels.
    QCOMPARE(m_player->getVideoAspection(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(widthNow(), 640, 20000);
}

void RendererTest::sizeChangeRecreatesTheTexture()
{
    // Two MPEG-TS pieces of different sizes, one after the other.
    const QString small = makeOrWarn("small.ts", TestMedia::testPicture(320, 240, 25, 1)
                                                     + QStringList{"-c:v", "libx264"});
    const QString large = makeOrWarn("large.ts", TestMedia::testPicture(640, 480, 25, 2)
                                                     + QStringList{"-c:v", "libx264"});
    // A transport stream has no header for the whole file, so two of them can be joined byte by
    // byte. The player then meets the new picture size in the middle of one input.
    const QString path = TestMedia::folder() + "/size-change.ts";
    {
        // The block closes the output file, and so flushes it, before show() opens it for playing.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (const QString& part : {small, large}) {
            QFile in(part);
            QVERIFY(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
        }
    }
    show(path, QSize(640, 480));
    VideoState* is = m_player->state()->video_state;
    // The small size has to be seen first, during the second it plays; otherwise finding 640 would
    // not prove a change. The pointer is read anew each time, because the texture may be missing
    // or replaced between two looks.
    QTRY_VERIFY_WITH_TIMEOUT(is->video_texture && is->video_texture->width == 320, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(is->video_texture && is->video_texture->width == 640, 5000);
    QCOMPARE(is->video_texture->height, 480);
}

void RendererTest::oddSizeKeepsItsLastColumnAndRow()
{
    const QString path = makeOrWarn(
        "odd-red.mkv",
        // The colour source rounds 4:2:0 sizes to even ones: make it in RGB.
        {"-f", "lavfi", "-i",
         "color=c=red:size=641x361:rate=25:duration=2,format=rgb24,scale=641:361,format=yuv420p",
         "-c:v", "rawvideo"});
    QString error;
    AVFormatContextPtr input = openAndProbeInput(path, &error);
    QVERIFY2(input, qPrintable(error));
    // Makes sure the clip really is odd in size, as an even one would pass without testing
    // anything. In 4:2:0 a width of 641 needs (641 + 1) / 2 = 321 chroma columns; 641 / 2 = 320
    // would leave the last picture column without colour.
    QCOMPARE(input->streams[0]->codecpar->width, 641);
    QCOMPARE(input->streams[0]->codecpar->height, 361);
    const QImage shown = show(path, QSize(641, 361));
    QCOMPARE(shown.size(), QSize(641, 361));
    // Wherever the picture lands, its edges carry its own colour, not the
    // fringe of a missing chroma column or row.
    const QRect picture = boxOf(shown, [](const QColor& c) { return !isDark(c); });
    // One pixel may be missing in each direction, for an edge that is blended too dark to count.
    QVERIFY2(picture.width() >= 640 && picture.height() >= 360,
             qPrintable(QString("%1x%2").arg(picture.width()).arg(picture.height())));
    // Walks the whole last row and then the whole last column, since a fringe may show in only
    // part of them.
    for (int x = picture.left(); x <= picture.right(); ++x)
        QVERIFY2(isReddish(shown.pixelColor(x, picture.bottom())),
                 qPrintable(QString::number(x) + " " + shown.pixelColor(x, picture.bottom()).name()));
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        QVERIFY2(isReddish(shown.pixelColor(picture.right(), y)),
                 qPrintable(QString::number(y) + " " + shown.pixelColor(picture.right(), y).name()));
}

void RendererTest::bottomUpPicturesAreDrawnUpright()
{
    // White above, black below.
    const QString path = makeOrWarn(
        "top-white.mkv", {"-f", "lavfi", "-i",
                          "color=c=black:size=320x240:rate=25:duration=10,"
                          "drawbox=c=white:t=fill:x=0:y=0:w=320:h=120",
                          "-c:v", "libx264", "-g", "5"});
    // Looks at one point in each half: the clip changes colour at row 120, and rows 40 and 200 are
    // well clear of it.
    auto whiteOnTop = [](const QImage& image) {
        return image.pixelColor(160, 40).red() > 200 && image.pixelColor(160, 200).red() < 40;
    };
    auto whiteBelow = [](const QImage& image) {
        return image.pixelColor(160, 40).red() < 40 && image.pixelColor(160, 200).red() > 200;
    };
    // Shows the clip upright before the filter is added, so that the later result must come from
    // the flip.
    QVERIFY(whiteOnTop(show(path, QSize(320, 240))));

    // The vflip filter hands out pictures with negative line sizes (rows
    // stored bottom-up): they must show the flipped picture, not the
    // original by accident.
    m_player->state()->opt_add_vfilter(av_strdup("vflip"));
    m_player->seekRelative(0);
    // Polled, because pictures made without the filter may still be on screen for a while.
    QTRY_VERIFY_WITH_TIMEOUT(whiteBelow(grab()), 20000);
    // The screen would look the same if the rows had been copied into a new order. The flag shows
    // that the texture itself is marked as stored bottom-up.
    QVERIFY(m_player->state()->video_state->video_texture->flipVertical);
}

void RendererTest::textRows_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("colour"); // red, yellow or green
    QTest::addColumn<QPoint>("origin");   // where the text box starts
    QTest::addColumn<int>("maxHeight");
    // A size of 300 has to end in text no higher than the 30 pixels allowed for the default size,
    // while the accepted size of 60 in the last row may reach 75.
    QTest::newRow("position, red, size clamped") << "x=5,y=5,color=red,fontsize=300" << "red"
                                                 << QPoint(5, 5) << 30;
    QTest::newRow("defaults") << "" << "yellow" << QPoint(20, 20) << 30;
    // The window is 640 wide, so text at 630 would not fit; it is expected at x = 0 instead.
    QTest::newRow("x past the edge") << "x=630,y=100" << "yellow" << QPoint(0, 100) << 30;
    // "x=100=3" has one equals sign too many and "X" is not the key "x", so x stays at its default
    // of 20. The negative y is a valid key and is raised to 0.
    QTest::newRow("bad keys ignored") << "x=100=3,X=50,y=-5" << "yellow" << QPoint(20, 0) << 30;
    QTest::newRow("hash colour") << "color=#00ff00" << "green" << QPoint(20, 20) << 30;
    QTest::newRow("0x colour") << "color=0x00ff00" << "green" << QPoint(20, 20) << 30;
    QTest::newRow("bare colour") << "color=00ff00" << "green" << QPoint(20, 20) << 30;
    // A value that cannot be read as a colour leaves the default yellow, and the position is not
    // affected.
    QTest::newRow("not a colour") << "color=zz" << "yellow" << QPoint(20, 20) << 30;
    QTest::newRow("bigger font") << "fontsize=60,color=red" << "red" << QPoint(20, 20) << 75;
}

void RendererTest::textRows()
{
    QFETCH(QString, parameters);
    QFETCH(QString, colour);
    QFETCH(QPoint, origin);
    QFETCH(int, maxHeight);
    CorePlayerPictureOutput* renderer = m_player->renderer();
    m_player->resize(640, 360);
    m_player->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_player));
    // The second entry holds one string instead of a pair; it must neither break the call nor
    // disturb the first text.
    renderer->drawTextXY({{parameters, "HHHH"}, {"only one string"}});
    QTest::qWait(100);
    const QImage image = grab();
    // All three branches are plain functions of one type, so match is a function pointer that
    // boxOf() can take.
    const auto match = colour == "red" ? isRed : colour == "green" ? isGreen : isYellow;
    // An origin of 20,20 accepts a left edge from 20 to 26 and a top edge from 20 to 32.
    const QRect box = boxOf(image, match);
    QVERIFY2(!box.isEmpty(), "no text of that colour");
    // Glyphs start a little inside their box.
    QVERIFY2(box.left() >= origin.x() && box.left() <= origin.x() + 6 && box.top() >= origin.y()
                 && box.top() <= origin.y() + 12 && box.height() <= maxHeight,
             qPrintable(QString("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
}

void RendererTest::clearTextHidesAndDrawShowsAgain()
{
    CorePlayerPictureOutput* renderer = m_player->renderer();
    m_player->resize(640, 360);
    m_player->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_player));
    // Waits 100 ms for the change to reach the screen, then looks for yellow, the colour of text
    // drawn without parameters.
    auto textShown = [&] {
        QTest::qWait(100);
        const QImage image = grab();
        return !boxOf(image, isYellow).isEmpty();
    };
    renderer->drawTextXY({{"", "Text"}});
    QVERIFY(textShown());
    renderer->clearText();
    QVERIFY(!textShown());
    // Drawing after clearText() must be enough to show text again, with no other call in between.
    renderer->drawTextXY({{"", "Again"}});
    QVERIFY(textShown());
    // An empty list replaces the text shown with nothing, so it hides it just as clearText() does.
    renderer->drawTextXY({});
    QVERIFY(!textShown());
}

void RendererTest::textIsDrawnOverThePicture()
{
    // A red picture under yellow text: both show, the text where it is
    // and the picture around it.
    const QString path = TestMedia::make("red-640x360.mp4",
                                         TestMedia::plainPicture("red", 640, 360, 25, 2)
                                             + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    QVERIFY(!path.isEmpty());
    const QImage before = show(path, QSize(640, 360));
    QVERIFY(!before.isNull());
    // The middle must be red before the text is added, or the check of the surrounding picture
    // below would prove little.
    QVERIFY(isRed(before.pixelColor(320, 180)));
    m_player->renderer()->drawTextXY({{"x=20,y=20,fontsize=40", "HHHH"}});
    QTest::qWait(150);
    const QImage image = grab();
    // The text starts at y = 20, so yellow has to begin above row 80; the point checked for red
    // lies at row 240, clear of it.
    const QRect text = boxOf(image, isYellow);
    QVERIFY2(!text.isEmpty() && text.top() < 80, "no text over the picture");
    QVERIFY(isRed(image.pixelColor(320, 240)));
}

void RendererTest::textureWithoutPictureDrawsNothing()
{
    // A picture texture exists (the first picture is on its way) before any
    // picture was sent to it: its zero planes must not show (as green).
    CorePlayerPictureOutput* renderer = m_player->renderer();
    m_player->resize(320, 240);
    m_player->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_player));
    // Written by the worker and read here only after step has reached 1, which makes the write
    // visible to this thread.
    CoreplayerTexture* texture = nullptr;
    // Luma takes one byte a pixel, 64 * 48; chroma in 4:2:0 has half the width and height, 32 *
    // 24. A chroma value of 128 is neutral, so the picture is plain grey.
    QByteArray grey(64 * 48, char(180));
    QByteArray chroma(32 * 24, char(128));
    // The requests block until the GUI thread serves them: made from another thread.
    std::atomic<int> step{0};
    // The two threads take turns through step: the worker sets 1 when the empty texture has been
    // presented, this thread sets 2 when it has looked at the screen, and the worker sets 3 when
    // the grey picture has been presented.
    QScopedPointer<QThread> worker(QThread::create([&] {
        texture = renderer->createTexture(64, 48, PixelFormatYUVPlanar);
        texture->colorConversion = CoreplayerColorConversion::forPicture(AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 64, 48);
        QRect whole(0, 0, 320, 240);
        // Drawn before any planes were sent, which is the case under test.
        renderer->renderTexture(texture, nullptr, &whole);
        renderer->present();
        step = 1;
        // Holds the upload back until the grab of the empty texture is done; otherwise the grey
        // picture could already be in it.
        while (step != 2)
            QThread::msleep(5);
        auto* y = reinterpret_cast<uint8_t*>(grey.data());
        auto* c = reinterpret_cast<uint8_t*>(chroma.data());
        // The same chroma bytes serve for both planes. The numbers after the pointers are the line
        // lengths, 64 for luma and 32 for chroma.
        renderer->updateYUVPlanarTexture(texture, nullptr, y, 64, c, 32, c, 32);
        renderer->present();
        step = 3;
    }));
    worker->start();
    // QTRY_COMPARE runs the event loop, which serves the worker's blocking requests. Waiting for
    // the thread itself at this point would leave both waiting for each other.
    QTRY_COMPARE(step.load(), 1);
    QTest::qWait(100);
    QImage image = grab();
    QVERIFY(texture);
    QVERIFY2(boxOf(image, [](const QColor& c) { return !isDark(c); }).isEmpty(),
             "an empty picture texture was drawn");
    step = 2;
    QTRY_COMPARE(step.load(), 3);
    // At step 3 the worker has no request left, so blocking the GUI thread here cannot hold it up.
    // It has to end before texture, step and the arrays it uses go out of scope.
    worker->wait();
    QTest::qWait(100);
    image = grab();
    // Luma 180 in limited range comes out near (180 - 16) * 255 / 219 = 191 in all three channels,
    // well above the 150 asked for.
    const QColor centre = image.pixelColor(160, 120);
    QVERIFY2(centre.red() > 150 && std::abs(centre.red() - centre.green()) < 10
                 && std::abs(centre.blue() - centre.green()) < 10,
             qPrintable(centre.name()));
}

ZENTAVO_TEST_MAIN(RendererTest)
#include "tst_renderer.moc"
