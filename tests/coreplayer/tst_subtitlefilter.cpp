/*
 * Checks that subtitle files beside a medium, and text tracks inside it, are found, decoded in the
 * right character set and drawn into the picture at their time. The clips are plain black, so
 * drawn text is found by counting bright pixels, and nothing has to be compared with stored
 * pictures. A drawing test usually sets the playback's url, loads the external subtitle, which
 * adds a filter chain to the list, opens the video and takes every picture to the end. The counts
 * are then judged by cueFault(), which knows that the cue is on from 1 s to 2 s. All clips last
 * three seconds at 25 pictures a second, and the limits used rest on that.
 */
#include "logcapture.h"
#include "testmedia.h"
#include "testplayback.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// Black pictures, three seconds: anything bright is drawn text.
QString blackClip()
{
    return TestMedia::makeOrWarn("subs-black.mkv", TestMedia::plainPicture("black", 320, 240, 25, 3)
                                                       + QStringList{"-c:v", "libx264", "-pix_fmt",
                                                                     "yuv420p"});
}

// 16:9, so that a 4:3 crop shows: 480x360 out of 640x360.
QString wideBlackClip()
{
    return TestMedia::makeOrWarn("subs-black-wide.mkv", TestMedia::plainPicture("black", 640, 360, 25, 3)
                                                            + QStringList{"-c:v", "libx264", "-pix_fmt",
                                                                          "yuv420p"});
}

// One cue from 1 s to 2 s.
QByteArray srtCue(const QString& text)
{
    // Ends in an empty line, which closes an SRT cue. The text is stored as UTF-8; other character
    // sets are made from the result with encoded().
    return "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + text.toUtf8() + "\r\n\r\n";
}

// Without a byte-order mark (the UTF-16 codecs write one unless told not to).
QByteArray encoded(const QByteArray& utf8, const char* charset)
{
    // Goes through QString, so the input has to be valid UTF-8 whatever the target character set
    // is.
    const QString text = QString::fromUtf8(utf8);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForName(charset)->fromUnicode(text.constData(), text.size(), &state);
}

// Red text, bottom centre, 1 s to 2 s.
const QByteArray kStyledAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
    "Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Red,DejaVu Sans,28,&H000000FF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,0,"
    "0,2,10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:02.00,Red,,0,0,0,,RED TEXT\n";

// The media library's messages (the subtitle filter reports there which
// font it picked for the text).
class LibraryLog
{
public:
    // Starts with an empty list, because the lines are static and outlast the object. The callback
    // is global to the library, so one such object at a time makes sense.
    LibraryLog()
    {
        lines().clear();
        av_log_set_callback(callback);
    }
    ~LibraryLog() { av_log_set_callback(av_log_default_callback); }
    static QStringList& lines()
    {
        // Static because the library calls a plain function, which has no object to reach the
        // lines through.
        static QStringList all;
        return all;
    }

private:
    static void callback(void* avcl, int level, const char* format, va_list args)
    {
        char line[1024];
        // Set to 1 on every call, so each message starts with the name of the part that wrote it.
        int prefix = 1;
        // Formatting uses up an argument list; the copy leaves the caller's own untouched.
        va_list copy;
        va_copy(copy, args);
        av_log_format_line(avcl, level, format, copy, line, sizeof line, &prefix);
        va_end(copy);
        // The library logs from several threads, and appending to the list from two at once would
        // corrupt it.
        static QMutex mutex;
        QMutexLocker locker(&mutex);
        lines() << QString::fromUtf8(line);
    }
};

// Makes the folders on the way as well, so tests can name files in folders that do not exist yet.
// A partial write counts as a failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(content) == content.size();
}

// The brightest channel decides, so coloured text counts too: pure red (255, 0, 0) is text
// although two of its channels are 0. Faint edges of letters, at 100 or below, are left out.
bool isText(QRgb pixel) { return qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) > 100; }
// Pure red passes, while white (255, 255, 255) fails on green and blue. Whatever passes is also
// text, as 150 lies above the limit of 100.
bool isRed(QRgb pixel) { return qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90; }

// What one picture shows, as counts of pixels. Red pixels are counted a second time, within lower
// or upper.
struct PictureText {
    double pts = 0;
    int lower = 0; // text pixels in the lower half
    int upper = 0;
    int red = 0;
};

PictureText textIn(const QImage& image, double pts)
{
    PictureText seen;
    seen.pts = pts;
    // In a picture 240 high, rows 120 to 239 are the lower half, where subtitles are expected.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (!isText(pixel))
                continue;
            (y >= image.height() / 2 ? seen.lower : seen.upper)++;
            if (isRed(pixel))
                ++seen.red;
        }
    }
    return seen;
}

// Every picture of the open playback, from where it stands to the end.
QVector<PictureText> playToEnd(TestPlayback& playback)
{
    QVector<PictureText> pictures;
    // The packets have to be fed first; the loop only takes out pictures.
    playback.feed();
    for (;;) {
        double pts = 0;
        const QImage image = playback.takePicture(&pts, 3000);
        // No picture within the wait is taken as the end of the clip.
        if (image.isNull())
            break;
        pictures << textIn(image, pts);
    }
    return pictures;
}

// Text in the lower half while the cue is on (1 s to 2 s), nothing
// anywhere before or after it. Empty when so, else what is wrong.
QString cueFault(const QVector<PictureText>& pictures, int minRed = 0)
{
    // Three seconds at 25 a second make 75 pictures; a few may be missing, but not so many that
    // the checks below mean little.
    if (pictures.size() < 70)
        return QString("only %1 pictures").arg(pictures.size());
    int during = 0;
    for (const PictureText& p : pictures) {
        const QString at = QString::number(p.pts, 'f', 2);
        // Pictures within 0.05 s of either end of the cue are not judged, as rounding may put them
        // on either side. At 0.04 s apart, those at 1.08 to 1.92 s remain: 22 pictures.
        if (p.pts > 1.05 && p.pts < 1.95) {
            ++during;
            if (p.lower < 40 || p.upper > 0)
                return QString("at %1: %2 text pixels below, %3 above").arg(at).arg(p.lower).arg(p.upper);
            if (p.red < minRed)
                return QString("at %1: only %2 red pixels").arg(at).arg(p.red);
        } else if ((p.pts < 0.95 || p.pts > 2.05) && (p.lower || p.upper)) {
            return QString("at %1, outside the cue: %2 text pixels").arg(at).arg(p.lower + p.upper);
        }
    }
    // Without this, a run with no picture in the time of the cue would count as correct. Of the 22
    // expected, two may be missing.
    return during >= 20 ? QString() : QString("only %1 pictures during the cue").arg(during);
}

} // namespace

class SubtitleFilterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void characterSets_data();
    void characterSets();
    void searchFindsTheFilesThatBelong();
    void networkAddressAddsNothing();
    void externalFileIsDrawnAtItsTime_data();
    void externalFileIsDrawnAtItsTime();
    void brokenFileLeavesPlaybackGoing();
    void cropAndSubtitlesBothApply();
    void subtitlesSwitchedOffAreNotDrawn();
    void textTracksOfTheMediumAreCycled();
    void mp4TextTrackIsDrawn();
};

void SubtitleFilterTest::characterSets_data()
{
    // The columns are the bytes of the file, the character set that must be reported, and whether
    // it was recognised or is only the fallback.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<bool>("found");
    const QByteArray chinese = "你好，世界";
    QTest::newRow("ascii") << QByteArray("plain text\n") << "UTF-8" << true;
    QTest::newRow("utf-8 cyrillic") << QByteArray("Привет, мир\n") << "UTF-8" << true;
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF") + chinese << "UTF-8" << true;
    QTest::newRow("utf-16le mark") << QByteArray("\xFF\xFE") + encoded(chinese, "UTF-16LE")
                                   << "UTF-16LE" << true;
    QTest::newRow("utf-16be mark") << QByteArray("\xFE\xFF") + encoded(chinese, "UTF-16BE")
                                   << "UTF-16BE" << true;
    // Not UTF-8, but GBK decodes it: found, not the fallback.
    QTest::newRow("gbk") << encoded(chinese, "GBK") << "GBK" << true;
    // 0x81 0x20 is neither UTF-8 nor a GBK pair: the fallback.
    QTest::newRow("undecodable") << QByteArray("ab\x81 cd") << "GBK" << false;
}

void SubtitleFilterTest::characterSets()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, charset);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QString path = dir.filePath("a.srt");
    QVERIFY(writeFile(path, content));
    LogCapture log;
    QCOMPARE(CorePlayerState::subtitleFileCharacterSet(path), charset);
    // The name alone cannot tell the last two rows apart, since both give GBK; the log says
    // whether it was recognised or fallen back on.
    QVERIFY(log.contains(found ? "found= true" : "found= false"));
    // A file that cannot be read gives an empty name, not the fallback.
    QCOMPARE(CorePlayerState::subtitleFileCharacterSet(dir.filePath("missing.srt")), QString());
}

void SubtitleFilterTest::searchFindsTheFilesThatBelong()
{
    QTemporaryDir dir;
    // The extension appears twice in the name, and only the last one may be cut off: the base is
    // "a.mkv.b", so "a.b.srt" does not belong.
    const QString media = dir.filePath("a.mkv.b.mkv");
    // The wrong ones fail for one reason each: letter case, base name, extension, or a folder that
    // is hidden or has no "sub" in its name. "Subs/more" shows that every folder on the way needs
    // it, as "deeper subs" has.
    for (const char* name : {"a.mkv.b.mkv", "A.mkv.b.srt", "a.mkv.b.srt", "a.mkv.b.en.ass",
                                "a.b.srt", "a.mkv.b.doc", "Subs/a.mkv.b.zh.srt",
                                "subtitles/deeper subs/a.mkv.b.srt", "other/a.mkv.b.srt",
                                ".hidden/a.mkv.b.srt", "Subs/more/a.mkv.b.srt"})
        QVERIFY(writeFile(dir.filePath(name), "x"));
    const QStringList found = CorePlayerState::findExternalSubtitles(media);
    // Beside the medium first (name order, any case), then the "sub"
    // folders level by level; the base name matches case-sensitively.
    QCOMPARE(found, QStringList({dir.filePath("a.mkv.b.en.ass"), dir.filePath("a.mkv.b.srt"),
                                 dir.filePath("Subs/a.mkv.b.zh.srt"),
                                 dir.filePath("subtitles/deeper subs/a.mkv.b.srt")}));
}

void SubtitleFilterTest::networkAddressAddsNothing()
{
    TestPlayback playback;
    // A web address has no folder to search, so the list of filters must stay empty.
    playback.state.url = "http://127.0.0.1:1/Movie.mkv";
    playback.state.loadDefaultExternalSubtitle();
    QVERIFY(playback.state.vfilters().isEmpty());

    // The same name as a local file with its subtitle beside it does.
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("Movie.mkv"), "x"));
    QVERIFY(writeFile(dir.filePath("Movie.srt"), srtCue("Hello")));
    playback.state.url = dir.filePath("Movie.mkv");
    playback.state.loadDefaultExternalSubtitle();
    // The chain names the file, a placeholder size of 1x1 and the character set found. Other tests
    // compare only its end.
    QCOMPARE(playback.state.vfilters(),
             QStringList("subtitles=" + dir.filePath("Movie.srt") + ":1x1:charenc=UTF-8"));
}

void SubtitleFilterTest::externalFileIsDrawnAtItsTime_data()
{
    // Each row places one subtitle file near a medium called Movie.mkv, which is why the files are
    // named after it.
    QTest::addColumn<QString>("folder");     // below the temporary folder
    QTest::addColumn<QString>("subtitle");   // relative to folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("charset");    // in the chain
    QTest::addColumn<int>("minRed");
    QTest::addColumn<QString>("font");       // the font the filter picks, when it matters

    const QByteArray latin = srtCue("Hello World");
    QTest::newRow("utf-8 beside") << "v" << "Movie.srt" << srtCue("Hello, Привет мир") << "UTF-8" << 0
                                  << QString();
    QTest::newRow("gbk in subs") << "v" << "subs/Movie.zh.srt" << encoded(srtCue("你好，世界"), "GBK")
                                 << "GBK" << 0 << "WenQuanYi";
    QTest::newRow("japanese in Subs") << "v" << "Subs/Movie.ja.srt" << srtCue("こんにちは世界") << "UTF-8"
                                      << 0 << "WenQuanYi";
    // The library's reader turns UTF-16 into UTF-8 itself.
    QTest::newRow("utf-16") << "v" << "Movie.srt"
                            << QByteArray("\xFF\xFE") + encoded(srtCue("Hello UTF-16"), "UTF-16LE")
                            << "UTF-8" << 0 << QString();
    // The style asks for red, so at least 40 red pixels in every picture of the cue show that the
    // file's own style was used.
    QTest::newRow("styled ass") << "v" << "Movie.ass" << kStyledAss << "UTF-8" << 40 << QString();
    // Characters with a meaning in filter descriptions, such as ":" between options, or in
    // quoting. Each gets a folder of its own, "x:y" for example, and the last entry has them all
    // at once.
    const QStringList specials = {":", ",", ";", "[", "]", "'", "\"", "\\", " ", "=",
                                  " a:b,c;d[e]f'g\"h\\i=j "};
    for (const QString& special : specials)
        QTest::newRow(qPrintable("path with " + special))
            << "x" + special + "y" << "Movie.srt" << latin << "UTF-8" << 0 << QString();
}

void SubtitleFilterTest::externalFileIsDrawnAtItsTime()
{
    QFETCH(QString, folder);
    QFETCH(QString, subtitle);
    QFETCH(QByteArray, content);
    QFETCH(QString, charset);
    QFETCH(int, minRed);
    QFETCH(QString, font);

    const QString clip = blackClip();
    QVERIFY(!clip.isEmpty());
    QTemporaryDir dir;
    const QString media = dir.filePath(folder + "/Movie.mkv");
    QVERIFY(QDir().mkpath(QFileInfo(media).absolutePath()));
    // The clip is shared between tests, so a copy is put into the folder where the subtitle can be
    // found beside it.
    QVERIFY(QFile::copy(clip, media));
    QVERIFY(writeFile(dir.filePath(folder + "/" + subtitle), content));

    TestPlayback playback;
    // The search starts from the url, so it has to be set before the subtitle is loaded, and both
    // have to happen before the video is opened.
    playback.state.url = media;
    playback.state.loadDefaultExternalSubtitle();
    const QStringList chains = playback.state.vfilters();
    QCOMPARE(chains.size(), 1);
    // Only the end is compared, because the path in front of it differs from row to row.
    QVERIFY2(chains.first().endsWith(":1x1:charenc=" + charset), qPrintable(chains.first()));

    QString error;
    // Installed before the video is opened, so that no message about the choice of font is missed.
    LibraryLog libraryLog;
    QVERIFY2(playback.openVideoAsPlayer(media, &error), qPrintable(error));
    const QString fault = cueFault(playToEnd(playback), minRed);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Chinese and Japanese need a font that has them, or boxes are drawn.
    if (!font.isEmpty()) {
        // The default font first, then a fallback for the glyphs it lacks.
        const QStringList picked = LibraryLog::lines().filter("fontselect");
        QVERIFY2(!picked.filter(font).isEmpty(), qPrintable(picked.join(' ')));
        // Finding the wanted font is not enough: no attempt at choosing one may have failed
        // either.
        QVERIFY2(picked.filter("failed").isEmpty(), qPrintable(picked.join(' ')));
    }
    // The filter took the chain (one it rejects leaves the list).
    QCOMPARE(playback.state.vfilters(), chains);
}

void SubtitleFilterTest::brokenFileLeavesPlaybackGoing()
{
    const QString clip = blackClip();
    QTemporaryDir dir;
    const QString media = dir.filePath("Movie.mkv");
    QVERIFY(QFile::copy(clip, media));
    // Not a subtitle format the library can read.
    QVERIFY(writeFile(dir.filePath("Movie.srt"), QByteArray(4096, '\0')));

    TestPlayback playback;
    playback.state.url = media;
    playback.state.loadDefaultExternalSubtitle();
    // The file is taken for its name and place alone, so the chain is added even though nothing
    // can read the content. It is dropped once the filter turns it down.
    QCOMPARE(playback.state.vfilters().size(), 1);
    QString error;
    QVERIFY2(playback.openVideoAsPlayer(media, &error), qPrintable(error));
    const QVector<PictureText> pictures = playToEnd(playback);
    // Every one of the 3 * 25 pictures must come out: the rejected filter may not cost a single
    // one.
    QCOMPARE(pictures.size(), 75);
    for (const PictureText& p : pictures)
        QCOMPARE(p.lower + p.upper, 0);
    // The rejected chain has left the list, so it is not tried again.
    QVERIFY(playback.state.vfilters().isEmpty());
}

void SubtitleFilterTest::cropAndSubtitlesBothApply()
{
    const QString clip = wideBlackClip();
    QVERIFY(!clip.isEmpty());
    QTemporaryDir dir;
    const QString media = dir.filePath("Movie.mkv");
    QVERIFY(QFile::copy(clip, media));
    QVERIFY(writeFile(dir.filePath("Movie.srt"), srtCue("Hello World")));

    TestPlayback playback;
    playback.state.url = media;
    playback.state.loadDefaultExternalSubtitle();
    // At a height of 360, a ratio of 4:3 gives a width of 360 * 4 / 3 = 480, so 160 of the 640
    // columns go.
    playback.state.crop_video_by_aspection(4.0 / 3.0);
    QString error;
    QVERIFY2(playback.openVideoAsPlayer(media, &error), qPrintable(error));
    playback.feed();
    QVector<PictureText> pictures;
    QSize size;
    for (;;) {
        double pts = 0;
        const QImage image = playback.takePicture(&pts, 3000);
        if (image.isNull())
            break;
        // The first picture goes through the first entry alone.
        if (!pictures.isEmpty() || pts > 0.01)
            size = image.size();
        pictures << textIn(image, pts);
    }
    // Size and text are checked on the same pictures. Either alone would also pass if only one of
    // the two filters were at work.
    QCOMPARE(size, QSize(480, 360));
    const QString fault = cueFault(pictures);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Switching subtitles off takes the drawn text away and leaves the crop;
// switching them on again brings it back.
void SubtitleFilterTest::subtitlesSwitchedOffAreNotDrawn()
{
    const QString clip = wideBlackClip();
    QVERIFY(!clip.isEmpty());
    QTemporaryDir dir;
    const QString media = dir.filePath("Movie.mkv");
    QVERIFY(QFile::copy(clip, media));
    QVERIFY(writeFile(dir.filePath("Movie.srt"), srtCue("Hello World")));

    TestPlayback playback;
    playback.state.url = media;
    playback.state.loadDefaultExternalSubtitle();
    playback.state.crop_video_by_aspection(4.0 / 3.0);
    // Kept for the comparison at the end, which shows that switching off and on changed nothing in
    // the list.
    const QStringList chains = playback.state.vfilters();
    QString error;
    QVERIFY2(playback.openVideoAsPlayer(media, &error), qPrintable(error));
    const QSize cropped(480, 360);

    // Off comes first and on second, so the second pass proves that the text returns after it was
    // gone.
    for (const bool off : {true, false}) {
        playback.state.options().subtitle_disable = off;
        // Starts the clip over, so that each pass sees the whole cue under the setting just made.
        playback.seekTo(0, true);
        playback.feed();
        QVector<PictureText> pictures;
        for (;;) {
            double pts = 0;
            const QImage image = playback.takePicture(&pts, 3000);
            if (image.isNull())
                break;
            // The very first picture is left out, as it may not have been cropped yet.
            if (pts > 0.01)
                QCOMPARE(image.size(), cropped);
            pictures << textIn(image, pts);
        }
        if (off) {
            // An empty list would pass the loop below without a single check.
            QVERIFY(pictures.size() >= 70);
            for (const PictureText& p : pictures)
                QVERIFY2(p.lower + p.upper == 0, qPrintable(QString::number(p.pts)));
        } else {
            const QString fault = cueFault(pictures);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }
    // Switched off is not dropped: the list keeps its chains.
    QCOMPARE(playback.state.vfilters(), chains);
}

void SubtitleFilterTest::textTracksOfTheMediumAreCycled()
{
    const QString clip = blackClip();
    QVERIFY(!clip.isEmpty());
    const QString srt = TestMedia::writeOnce("subs-track.srt", srtCue("Plain Track"));
    const QString ass = TestMedia::writeOnce("subs-track.ass", kStyledAss);
    QVERIFY(!srt.isEmpty() && !ass.isEmpty());
    QString error;
    // The picture is stream 0, the SRT track 1 and the ASS track 2. The picture is copied, so it
    // stays the same black clip.
    const QString media = TestMedia::make("subs-tracks.mkv",
                                          {"-i", clip, "-i", srt, "-i", ass, "-map", "0", "-map", "1",
                                           "-map", "2", "-c:v", "copy", "-c:s:0", "srt", "-c:s:1",
                                           "ass"},
                                          &error);
    QVERIFY2(!media.isEmpty(), qPrintable(error));

    TestPlayback playback;
    QVERIFY2(playback.openVideoAsPlayer(media, &error), qPrintable(error));
    struct Step {
        const char* what;
        int minRed;
        bool text;
    };
    // Off, the SRT track, the ASS track (red), off again.
    const Step steps[] = {{"srt track", 0, true}, {"ass track", 40, true}, {"off", 0, false}};
    for (const Step& step : steps) {
        // One step per round: from off to stream 1, then to 2, then past the last to off. The
        // order of the steps has to match that of the tracks.
        playback.state.stream_cycle_channel(playback.is, AVMEDIA_TYPE_SUBTITLE);
        // Goes back to the start, as the round before has played to the end.
        playback.seekTo(0, true);
        const QVector<PictureText> pictures = playToEnd(playback);
        if (step.text) {
            const QString fault = cueFault(pictures, step.minRed);
            // The brackets make ": " + fault a QString first; two plain C strings could not be
            // joined with +.
            QVERIFY2(fault.isEmpty(), qPrintable(step.what + (": " + fault)));
            // The SRT track has no colour of its own, so any red would mean that the ASS track is
            // being drawn in its place.
            if (step.minRed == 0)
                for (const PictureText& p : pictures)
                    QVERIFY2(p.red == 0, step.what);
        } else {
            QVERIFY(pictures.size() >= 70);
            for (const PictureText& p : pictures)
                QVERIFY2(p.lower + p.upper == 0, step.what);
        }
    }
}

void SubtitleFilterTest::mp4TextTrackIsDrawn()
{
    const QString clip = blackClip();
    QVERIFY(!clip.isEmpty());
    // The same name and content as in the test before, so it does not matter which of the two
    // writes the file first.
    const QString srt = TestMedia::writeOnce("subs-track.srt", srtCue("Plain Track"));
    QVERIFY(!srt.isEmpty());
    QString error;
    // MP4 files hold text subtitles as mov_text, so the SRT cue is converted and reaches the
    // filter through another decoder.
    const QString media = TestMedia::make(
        "subs-movtext.mp4",
        {"-i", clip, "-i", srt, "-map", "0", "-map", "1", "-c:v", "copy", "-c:s", "mov_text"}, &error);
    QVERIFY2(!media.isEmpty(), qPrintable(error));

    TestPlayback playback;
    QVERIFY2(playback.openVideoAsPlayer(media, &error), qPrintable(error));
    // Subtitles start switched off, and a single step leads to the only text track, stream 1.
    playback.state.stream_cycle_channel(playback.is, AVMEDIA_TYPE_SUBTITLE);
    QCOMPARE(playback.is->subtitle_stream, 1);
    playback.seekTo(0, true);
    const QString fault = cueFault(playToEnd(playback));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(SubtitleFilterTest)
#include "tst_subtitlefilter.moc"
