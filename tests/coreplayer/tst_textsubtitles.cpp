// Text subtitles, from files and from the medium's own streams, drawn over
// the picture by the real player in a real window.
#include "configfile.h"
#include "coreplayer.h"
#include "coreplayer_externalsubtitle.h"
#include "logcapture.h"
#include "testmain.h"
#include "testmedia.h"

#include <QDir>
#include <QScreen>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

Q_DECLARE_METATYPE(CorePlayer::OutputKind)

namespace {

// Black pictures with a marker in the top left corner whose colour tells
// the second (red, green, blue, yellow, magenta, cyan): 6 s, a key frame a
// second. Anything else bright is drawn text.
const QColor kSecondColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
constexpr int kMarker = 16;

QStringList markedPicture(int width, int height, double seconds)
{
    QStringList boxes;
    for (int s = 0; s < 6; ++s)
        boxes << QString("drawbox=x=0:y=0:w=%1:h=%1:t=fill:color=0x%2:enable='gte(t,%3)*lt(t,%4)'")
                     .arg(kMarker)
                     .arg(kSecondColours[s].rgb() & 0xFFFFFF, 6, 16, QChar('0'))
                     .arg(s)
                     .arg(s + 1);
    return TestMedia::plainPicture("black", width, height, 25, seconds)
        + QStringList{"-vf", boxes.join(','), "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p"};
}

QString markedClip()
{
    return TestMedia::makeOrWarn("marked-320x240.mkv", markedPicture(320, 240, 6));
}

// 16:9, so that a 4:3 crop shows.
QString wideMarkedClip()
{
    return TestMedia::makeOrWarn("marked-640x360.mkv", markedPicture(640, 360, 6));
}

// The second the marker of a picture tells; -1 for none.
int secondOf(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    const QColor c = picture.pixelColor(kMarker / 2, kMarker / 2);
    for (int s = 0; s < 6; ++s) {
        const QColor& want = kSecondColours[s];
        if (std::abs(c.red() - want.red()) < 60 && std::abs(c.green() - want.green()) < 60
            && std::abs(c.blue() - want.blue()) < 60)
            return s;
    }
    return -1;
}

// One cue from 1 s to 3 s.
QByteArray srtCue(const QString& text)
{
    return "1\r\n00:00:01,000 --> 00:00:03,000\r\n" + text.toUtf8() + "\r\n\r\n";
}

QByteArray encoded(const QByteArray& utf8, const char* charset)
{
    const QString text = QString::fromUtf8(utf8);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForName(charset)->fromUnicode(text.constData(), text.size(), &state);
}

// Red text, bottom centre, 1 s to 3 s.
QByteArray styledAss(const QString& text)
{
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
           "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, "
           "Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
           "Style: Red,DejaVu Sans,28,&H000000FF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,0,"
           "0,2,10,10,10,1\n\n"
           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
           "Dialogue: 0,0:00:01.00,0:00:03.00,Red,,0,0,0,,"
        + text.toUtf8() + "\n";
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// What of the shown picture is drawn text: bright pixels outside the
// marker, in the lower and the upper half of the picture area.
struct Drawn {
    int lower = 0;
    int upper = 0;
    int red = 0;
    QRect box;
};

Drawn drawnIn(const QImage& image, const QRect& area)
{
    Drawn drawn;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (x - area.left() < kMarker + 8 && y - area.top() < kMarker + 8)
                continue;
            const QColor c = image.pixelColor(x, y);
            if (qMax(c.red(), qMax(c.green(), c.blue())) <= 100)
                continue;
            (y >= area.top() + area.height() / 2 ? drawn.lower : drawn.upper)++;
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++drawn.red;
            drawn.box |= QRect(x, y, 1, 1);
        }
    }
    return drawn;
}

// /proc/self/io: every byte this process read, whichever thread read it.
qint64 bytesRead()
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

class TextSubtitlesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();
    void cleanup();

    void searchRanksTheFilesThatBelong();
    void fileIsDrawnAtItsTime_data();
    void fileIsDrawnAtItsTime();
    void chosenCharacterSetIsUsed();
    void unreadableFileLeavesPlaybackGoing();
    void streamsOfTheMediumAreDrawnFromTheirPackets_data();
    void streamsOfTheMediumAreDrawnFromTheirPackets();
    void fileAndStreamTakeTurns();
    void fileLoadedWhilePaused();
    void offAndOnWithCrop();
    void seeksReadTheMediumOnce();

private:
    bool openPaused(const QString& path, const QSize& size = QSize(320, 240));
    int shownSecond() { return secondOf(m_player->shownPicture()); }
    // A paused seek to the second; true once its picture is shown.
    bool showAt(int second);
    Drawn drawnNow();
    // Text shown at the second of the cue (1 to 3 s), none before or after
    // it; empty when so, else what is wrong.
    QString cueFault(int minRed = 0);
    bool staysWithoutText();

    CorePlayer* m_player = nullptr;
};

// Every test runs with each picture output.
void TextSubtitlesTest::initTestCase_data()
{
    QTest::addColumn<CorePlayer::OutputKind>("output");
    QTest::newRow("opengl") << CorePlayer::OutputKind::OpenGL;
    QTest::newRow("raster") << CorePlayer::OutputKind::Raster;
}

void TextSubtitlesTest::init()
{
    QFETCH_GLOBAL(CorePlayer::OutputKind, output);
    m_player = new CorePlayer(nullptr, output);
}

void TextSubtitlesTest::cleanup()
{
    m_player->close();
    delete m_player;
    m_player = nullptr;
}

bool TextSubtitlesTest::openPaused(const QString& path, const QSize& size)
{
    m_player->resize(size);
    m_player->show();
    if (path.isEmpty() || !QTest::qWaitForWindowExposed(m_player) || m_player->open(path) != 0)
        return false;
    if (!QTest::qWaitFor([this] { return shownSecond() >= 0; }, 10000))
        return false;
    bool paused = false;
    m_player->togglePause(paused);
    return paused;
}

bool TextSubtitlesTest::showAt(int second)
{
    m_player->seek(second, 0, 0);
    return QTest::qWaitFor([this, second] { return shownSecond() == second; }, 10000);
}

Drawn TextSubtitlesTest::drawnNow()
{
    // What the X server shows in the player's window.
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(m_player->winId()).toImage().convertToFormat(
        QImage::Format_RGB888);
    return drawnIn(image, image.rect());
}

bool TextSubtitlesTest::staysWithoutText()
{
    if (!QTest::qWaitFor([this] { const Drawn d = drawnNow(); return d.lower + d.upper == 0; }, 5000))
        return false;
    // Nothing comes late either.
    QTest::qWait(300);
    const Drawn d = drawnNow();
    return d.lower + d.upper == 0;
}

QString TextSubtitlesTest::cueFault(int minRed)
{
    if (!showAt(0))
        return "no picture at 0 s";
    if (!staysWithoutText())
        return "text before the cue";
    if (!showAt(2))
        return "no picture at 2 s";
    Drawn during;
    const bool shown = QTest::qWaitFor(
        [&] {
            during = drawnNow();
            return during.lower > 40 && during.red >= minRed;
        },
        5000);
    if (!shown)
        return QString("during the cue: %1 text pixels below, %2 red").arg(during.lower).arg(during.red);
    if (during.upper > 0)
        return QString("during the cue: %1 text pixels in the upper half").arg(during.upper);
    // The picture as decoded has none of it (screenshots are taken of it).
    const QImage decoded = m_player->shownPicture();
    const Drawn inPicture = drawnIn(decoded, decoded.rect());
    if (inPicture.lower + inPicture.upper > 0)
        return "the text is in the decoded picture";
    if (!showAt(4))
        return "no picture at 4 s";
    if (!staysWithoutText())
        return "text after the cue";
    return QString();
}

void TextSubtitlesTest::searchRanksTheFilesThatBelong()
{
    QTemporaryDir dir;
    const QString media = dir.filePath("Film.mkv");
    const QByteArray vobsub("\x00\x00\x01\xBA\x44\x00\x04\x00", 8);
    const QByteArray tooLarge(int(ExternalSubtitles::kMaxFileSize) + 1, 'x');
    const QList<QPair<QString, QByteArray>> files = {
        {"Film.mkv", "x"},
        {"Film 2.srt", srtCue("two")},
        {"Film.en.srt", srtCue("en")},
        {"Film.srt", srtCue("own")},
        {"film.srt", srtCue("other case")},
        {"Film.forced.en.srt", srtCue("forced")},
        {"Subs/Film.srt", srtCue("own, below")},
        {"Subs/Film.pt-BR.ass", styledAss("pt")},
        {"Film.sub", vobsub},          // binary VobSub, with its index
        {"Film.idx", "# VobSub index file, v7"},
        {"Film.de.sub", vobsub},       // an MPEG stream, without an index
        {"Film.fr.sub", "{25}{50}Bonjour\n"}, // MicroDVD text
        {"Film.ja.srt", tooLarge},
        {".hidden/Film.srt", srtCue("hidden")},
        {"other/Film.srt", srtCue("not a sub folder")},
        {"Film.doc", "x"},
    };
    for (const auto& [name, content] : files)
        QVERIFY(writeFile(dir.filePath(name), content));

    // The medium's own name first, beside it then below it; then with a
    // language; then the rest. Binary, oversized, hidden and foreign files
    // are left out; names match case-sensitively.
    QCOMPARE(ExternalSubtitles::find(media),
             QStringList({dir.filePath("Film.srt"), dir.filePath("Subs/Film.srt"), dir.filePath("Film.en.srt"),
                          dir.filePath("Film.fr.sub"), dir.filePath("Subs/Film.pt-BR.ass"),
                          dir.filePath("Film 2.srt"), dir.filePath("Film.forced.en.srt")}));
    // "a.mkv.b.mkv" belongs with "a.mkv.b*".
    QVERIFY(writeFile(dir.filePath("a.mkv.b.mkv"), "x"));
    QVERIFY(writeFile(dir.filePath("a.mkv.b.srt"), srtCue("x")));
    QCOMPARE(ExternalSubtitles::find(dir.filePath("a.mkv.b.mkv")), QStringList(dir.filePath("a.mkv.b.srt")));
}

void TextSubtitlesTest::fileIsDrawnAtItsTime_data()
{
    QTest::addColumn<QString>("folder");   // below the temporary folder
    QTest::addColumn<QString>("subtitle"); // relative to folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");     // what libass is given to draw
    QTest::addColumn<int>("minRed");
    QTest::addColumn<QString>("font");     // the font libass picks, when it matters

    const QString latin = QStringLiteral(u"Hello World");
    const QString cyrillic = QStringLiteral(u"Привет, мир! Как дела?");
    const QString chinese = QStringLiteral(u"你好，世界");
    const QString french = QStringLiteral(u"Ça va très bien, Müller");
    const QString polish = QStringLiteral(u"Zażółć gęślą jaźń");
    const QString czech = QStringLiteral(u"Příliš žluťoučký kůň úpěl ďábelské ódy");
    QTest::newRow("utf-8 cyrillic beside") << "v" << "Movie.srt" << srtCue(cyrillic) << cyrillic << 0 << QString();
    QTest::newRow("windows-1251") << "v" << "Movie.ru.srt" << encoded(srtCue(cyrillic), "Windows-1251") << cyrillic
                                  << 0 << QString();
    QTest::newRow("gbk in subs") << "v" << "subs/Movie.zh.srt" << encoded(srtCue(chinese), "GBK") << chinese << 0
                                 << "WenQuanYi";
    QTest::newRow("japanese in Subs") << "v" << "Subs/Movie.ja.srt" << srtCue(QStringLiteral(u"こんにちは世界"))
                                      << QStringLiteral(u"こんにちは世界") << 0 << "WenQuanYi";
    QTest::newRow("utf-16le") << "v" << "Movie.srt" << QByteArray("\xFF\xFE") + encoded(srtCue(cyrillic), "UTF-16LE")
                              << cyrillic << 0 << QString();
    QTest::newRow("utf-16be") << "v" << "Movie.srt" << QByteArray("\xFE\xFF") + encoded(srtCue(french), "UTF-16BE")
                              << french << 0 << QString();
    QTest::newRow("windows-1252") << "v" << "Movie.srt" << encoded(srtCue(french), "Windows-1252") << french << 0
                                  << QString();
    QTest::newRow("iso-8859-2") << "v" << "Movie.pl.srt" << encoded(srtCue(polish), "ISO-8859-2") << polish << 0
                                << QString();
    QTest::newRow("windows-1250") << "v" << "Movie.cs.srt" << encoded(srtCue(czech), "Windows-1250") << czech << 0
                                  << QString();
    QTest::newRow("styled ass") << "v" << "Movie.ass" << styledAss("RED TEXT") << "RED TEXT" << 40 << QString();
    const QStringList specials = {":", ",", ";", "[", "]", "'", "\"", "\\", " ", "=", " a:b,c;d[e]f'g\"h\\i=j "};
    for (const QString& special : specials)
        QTest::newRow(qPrintable("path with " + special))
            << "x" + special + "y" << "Movie.srt" << srtCue(cyrillic) << cyrillic << 0 << QString();
}

void TextSubtitlesTest::fileIsDrawnAtItsTime()
{
    QFETCH(QString, folder);
    QFETCH(QString, subtitle);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFETCH(int, minRed);
    QFETCH(QString, font);

    const QString clip = markedClip();
    QVERIFY(!clip.isEmpty());
    QTemporaryDir dir;
    const QString media = dir.filePath(folder + "/Movie.mkv");
    QVERIFY(QDir().mkpath(QFileInfo(media).absolutePath()));
    QVERIFY(QFile::copy(clip, media));
    const QString path = dir.filePath(folder + "/" + subtitle);
    QVERIFY(writeFile(path, content));

    LogCapture log;
    QSignalSpy loaded(m_player, &CorePlayer::subtitleFileLoaded);
    QVERIFY(openPaused(media));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QCOMPARE(loaded.first().first().toString(), path);
    // Decoded right before it was handed over: a garbled cue fails here.
    QCOMPARE(m_player->state()->textSubtitles().eventTexts(CorePlayerTextSubtitles::Source::File),
             QStringList(text));
    const QString fault = cueFault(minRed);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Chinese and Japanese need a font that has them, or boxes are drawn.
    if (!font.isEmpty()) {
        const QStringList picked = log.lines().filter("fontselect");
        QVERIFY2(!picked.filter(font, Qt::CaseInsensitive).isEmpty(), qPrintable(picked.join('\n')));
    }
}

void TextSubtitlesTest::chosenCharacterSetIsUsed()
{
    const QString cyrillic = QStringLiteral(u"Привет, мир");
    QTemporaryDir dir;
    // A chosen character set is used even where another reads better.
    const QString utf8 = dir.filePath("utf8.srt");
    QVERIFY(writeFile(utf8, srtCue(cyrillic)));
    for (const QString& forced : {QString(), QString("Windows-1252")}) {
        TextSubtitleScript script;
        QString charset;
        QString error;
        QVERIFY2(ExternalSubtitles::load(utf8, forced, &script, &charset, &error), qPrintable(error));
        QCOMPARE(charset, forced.isEmpty() ? QString("UTF-8") : forced);
        QCOMPARE(script.events.size(), 1);
        const QString expected = forced.isEmpty()
            ? cyrillic
            : QTextCodec::codecForName("Windows-1252")->toUnicode(cyrillic.toUtf8());
        QVERIFY2(script.events.first().fields.endsWith(expected.toUtf8()), script.events.first().fields.constData());
        QCOMPARE(script.events.first().startMs, 1000);
        QCOMPARE(script.events.first().durationMs, 2000);
    }

    // The one chosen in the settings, for a file in a set it may not
    // recognise (KOI8-R).
    QVERIFY(writeFile(dir.filePath("app.conf"), "subtitle.charset=auto\n"));
    QVERIFY(writeFile(dir.filePath("user.conf"), "subtitle.charset=KOI8-R\n"));
    ConfigFile config({dir.filePath("app.conf"), dir.filePath("user.conf"), dir.path()});
    ConfigFile::setInstance(&config);
    const QString media = dir.filePath("Movie.mkv");
    QVERIFY(QFile::copy(markedClip(), media));
    QVERIFY(writeFile(dir.filePath("Movie.srt"), encoded(srtCue(cyrillic), "KOI8-R")));
    QSignalSpy loaded(m_player, &CorePlayer::subtitleFileLoaded);
    const bool opened = openPaused(media);
    const bool wasLoaded = QTest::qWaitFor([&] { return loaded.count() == 1; }, 10000);
    ConfigFile::setInstance(nullptr);
    QVERIFY(opened && wasLoaded);
    QCOMPARE(m_player->state()->textSubtitles().eventTexts(CorePlayerTextSubtitles::Source::File),
             QStringList(cyrillic));
}

void TextSubtitlesTest::unreadableFileLeavesPlaybackGoing()
{
    QTemporaryDir dir;
    const QString media = dir.filePath("Movie.mkv");
    QVERIFY(QFile::copy(markedClip(), media));
    // Not a subtitle format the library can read: the next candidate is.
    QVERIFY(writeFile(dir.filePath("Movie.srt"), QByteArray(4096, '\0')));
    QVERIFY(writeFile(dir.filePath("Movie.en.srt"), srtCue("Second choice")));
    QSignalSpy loaded(m_player, &CorePlayer::subtitleFileLoaded);
    QVERIFY(openPaused(media));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QCOMPARE(loaded.first().first().toString(), dir.filePath("Movie.en.srt"));
    QCOMPARE(m_player->state()->textSubtitles().eventTexts(CorePlayerTextSubtitles::Source::File),
             QStringList("Second choice"));

    // Nothing usable: no text, the picture goes on.
    QVERIFY(QFile::remove(dir.filePath("Movie.en.srt")));
    m_player->close();
    QVERIFY(openPaused(media));
    QVERIFY(showAt(2));
    QVERIFY(staysWithoutText());
    QVERIFY(m_player->state()->textSubtitles().eventTexts(CorePlayerTextSubtitles::Source::File).isEmpty());
    bool paused = true;
    m_player->togglePause(paused);
    QTRY_COMPARE_WITH_TIMEOUT(shownSecond(), 4, 10000);
}

void TextSubtitlesTest::streamsOfTheMediumAreDrawnFromTheirPackets_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("text");
    QTest::newRow("srt in matroska") << "mkv" << "srt" << "Plain Track";
    QTest::newRow("ass in matroska") << "mkv" << "ass" << "Plain Track";
    QTest::newRow("mp4 text") << "mp4" << "mov_text" << "Plain Track";
}

void TextSubtitlesTest::streamsOfTheMediumAreDrawnFromTheirPackets()
{
    QFETCH(QString, container);
    QFETCH(QString, codec);
    QFETCH(QString, text);
    const QString srt = TestMedia::writeOnce("cue-plain.srt", srtCue(text));
    QString error;
    const QString media = TestMedia::make(
        QString("text-stream-%1.%2").arg(codec, container),
        {"-i", markedClip(), "-i", srt, "-map", "0", "-map", "1", "-c:v", "copy", "-c:s", codec}, &error);
    QVERIFY2(!media.isEmpty(), qPrintable(error));
    QVERIFY(openPaused(media));
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentSubtitleIndex(), 1, 5000);
    const QString fault = cueFault();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // What the stream's packets brought, read once although it was sought
    // three times.
    QCOMPARE(m_player->state()->textSubtitles().eventTexts(CorePlayerTextSubtitles::Source::Stream),
             QStringList(text));
}

void TextSubtitlesTest::fileAndStreamTakeTurns()
{
    // The medium has a white text stream, a red file lies beside it.
    const QString srt = TestMedia::writeOnce("cue-plain.srt", srtCue("Plain Track"));
    QString error;
    const QString clip = TestMedia::make(
        "text-stream-srt.mkv", {"-i", markedClip(), "-i", srt, "-map", "0", "-map", "1", "-c:v", "copy", "-c:s", "srt"},
        &error);
    QVERIFY2(!clip.isEmpty(), qPrintable(error));
    QTemporaryDir dir;
    const QString media = dir.filePath("Movie.mkv");
    QVERIFY(QFile::copy(clip, media));
    const QString file = dir.filePath("Movie.ass");
    QVERIFY(writeFile(file, styledAss("RED FILE")));

    QSignalSpy loaded(m_player, &CorePlayer::subtitleFileLoaded);
    QVERIFY(openPaused(media));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    auto redAt2 = [this](bool red) {
        if (!showAt(2))
            return false;
        return QTest::qWaitFor(
            [&] {
                const Drawn d = drawnNow();
                return d.lower > 40 && (red ? d.red > 40 : d.red == 0);
            },
            5000);
    };
    // The file found beside the medium goes before the stream it opened with.
    QVERIFY(redAt2(true));
    m_player->cycleSubtitleStream(); // past the only stream: off
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentSubtitleIndex(), -1, 5000);
    QVERIFY(redAt2(true));
    // The file off as well: nothing is drawn.
    QVERIFY(m_player->showSubtitleFile(false));
    QVERIFY(showAt(2));
    QVERIFY(staysWithoutText());
    m_player->cycleSubtitleStream(); // the stream, chosen
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentSubtitleIndex(), 1, 5000);
    QVERIFY(redAt2(false));
    // The file, still loaded, back on in front of the stream, and off again.
    QVERIFY(m_player->showSubtitleFile(true));
    QVERIFY(redAt2(true));
    QVERIFY(m_player->showSubtitleFile(false));
    QVERIFY(redAt2(false));
    QCOMPARE(loaded.count(), 1);
    // A file asked for goes before it again.
    m_player->loadSubtitleFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 10000);
    QVERIFY(redAt2(true));
}

void TextSubtitlesTest::fileLoadedWhilePaused()
{
    QTemporaryDir dir;
    const QString media = dir.filePath("clip.mkv");
    QVERIFY(QFile::copy(markedClip(), media));
    const QString file = dir.filePath("Elsewhere.srt");
    QVERIFY(writeFile(file, srtCue("Loaded later")));

    // Nothing playing: refused, by signal.
    QSignalSpy failed(m_player, &CorePlayer::subtitleFileFailed);
    QSignalSpy loaded(m_player, &CorePlayer::subtitleFileLoaded);
    m_player->loadSubtitleFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
    QCOMPARE(failed.takeFirst().first().toString(), file);

    QVERIFY(openPaused(media));
    QVERIFY(showAt(2));
    QVERIFY(staysWithoutText());
    QVERIFY(!m_player->showSubtitleFile(true)); // none loaded yet
    bool on = true;
    m_player->enableDisableSubtitle(on); // off: a file loaded switches them on
    QVERIFY(!on);
    m_player->loadSubtitleFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QCOMPARE(loaded.first().first().toString(), file);
    // Shown although paused.
    QTRY_VERIFY_WITH_TIMEOUT(drawnNow().lower > 40, 5000);
    QCOMPARE(m_player->state()->textSubtitles().eventTexts(CorePlayerTextSubtitles::Source::File),
             QStringList("Loaded later"));

    // What cannot be read is told, and what is drawn stays.
    const QString binary = dir.filePath("binary.srt");
    QVERIFY(writeFile(binary, QByteArray(4096, '\0')));
    for (const QString& bad : {dir.filePath("missing.srt"), binary}) {
        m_player->loadSubtitleFile(bad);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        const QList<QVariant> failure = failed.takeFirst();
        QCOMPARE(failure.first().toString(), bad);
        QVERIFY(!failure.last().toString().isEmpty());
    }
    QCOMPARE(loaded.count(), 1);
    QVERIFY(drawnNow().lower > 40);
}

void TextSubtitlesTest::offAndOnWithCrop()
{
    QTemporaryDir dir;
    const QString media = dir.filePath("Movie.mkv");
    QVERIFY(QFile::copy(wideMarkedClip(), media));
    QVERIFY(writeFile(dir.filePath("Movie.srt"), srtCue("Hello World")));
    QSignalSpy loaded(m_player, &CorePlayer::subtitleFileLoaded);
    QVERIFY(openPaused(media, QSize(640, 360)));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
    QVERIFY(showAt(2));
    QTRY_VERIFY_WITH_TIMEOUT(drawnNow().lower > 40, 5000);

    // 4:3 out of 16:9: the picture 480 wide in the middle, the text on it.
    m_player->toggleVideoAspection();
    QCOMPARE(m_player->getVideoAspection(), 43);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->shownPicture().width(), 480, 5000);
    Drawn drawn;
    QTRY_VERIFY_WITH_TIMEOUT((drawn = drawnNow()).lower > 40 && drawn.box.left() >= 80 && drawn.box.right() < 560,
                             5000);

    bool on = true;
    m_player->enableDisableSubtitle(on);
    QVERIFY(!on);
    QVERIFY(staysWithoutText());
    QCOMPARE(m_player->shownPicture().width(), 480);
    m_player->enableDisableSubtitle(on);
    QVERIFY(on);
    QTRY_VERIFY_WITH_TIMEOUT(drawnNow().lower > 40, 5000);
}

void TextSubtitlesTest::seeksReadTheMediumOnce()
{
    // 30 s of noise (hard to compress: a large file, several times what
    // the reader reads ahead) with a text stream.
    QString error;
    const QString srt = TestMedia::writeOnce("cue-long.srt", "1\n00:00:01,000 --> 00:00:29,000\nAll the time\n");
    const QString media = TestMedia::make(
        "noise-with-text.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=30,noise=alls=100:allf=t", "-i", srt,
         "-map", "0", "-map", "1", "-c:v", "mjpeg", "-q:v", "3", "-g", "25", "-c:s", "srt"},
        &error);
    QVERIFY2(!media.isEmpty(), qPrintable(error));
    const qint64 size = QFileInfo(media).size();
    QVERIFY2(size > 100 * 1024 * 1024, qPrintable(QString::number(size)));

    const qint64 before = bytesRead();
    QVERIFY(before >= 0);
    m_player->resize(320, 240);
    m_player->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_player));
    QCOMPARE(m_player->open(media), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_player->currentSubtitleIndex(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(drawnNow().lower > 40, 10000);
    for (const int second : {8, 16, 24}) {
        m_player->seek(second, 0, 0);
        CorePlayer::Status status;
        QTRY_VERIFY_WITH_TIMEOUT(m_player->status(status) && status.position >= second + 0.5
                                     && status.position < second + 5,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(drawnNow().lower > 40, 5000);
    }
    const qint64 read = bytesRead() - before;
    qInfo("one open and three seeks of a %lld MB file read %lld MB", size >> 20, read >> 20);
    // The reader's read-ahead after each seek, not the whole file again.
    QVERIFY2(read < size, qPrintable(QString("%1 bytes read of a %2 byte file").arg(read).arg(size)));
}

ZENTAVO_TEST_MAIN(TextSubtitlesTest)
#include "tst_textsubtitles.moc"
