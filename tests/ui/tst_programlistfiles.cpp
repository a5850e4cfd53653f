/*
 * Checks how ProgramListFiles reads M3U and text channel lists, saves its own lists and copes with
 * a second instance on the same folder. The parsing tests put raw bytes in a file, load it and
 * turn the resulting items into lines of text, so that a mismatch shows up as readable strings.
 * The saving tests then open a further ProgramListFiles on the same data folder, which can know
 * only what reached the disk. No test relies on another: those that save lists do so in a
 * temporary folder of their own, and the files share only the small helpers at the top.
 */
#include "filepermissions.h"
#include "programlist_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// Joins the fields with tabs, and adds the number only when it is above 0, so an item without a
// number gives the same line as one with number 0. The guide and archive fields are left out: a
// comparison through this text does not notice a difference in them.
QString describe(const ProgramListItem& item)
{
    return item.name + QLatin1Char('\t') + item.url + QLatin1Char('\t') + item.group + QLatin1Char('\t')
        + item.logo + (item.number > 0 ? QStringLiteral("\t#%1").arg(item.number) : QString());
}

// Takes the logo before the group, while entry() below takes the group before the logo. Both are
// plain strings, so the compiler does not notice when they are swapped.
ProgramListItem item(const QString& name, const QString& url, const QString& logo = QString(),
                     const QString& group = QString(), int number = 0)
{
    ProgramListItem entry;
    entry.name = name;
    entry.url = url;
    entry.logo = logo;
    entry.group = group;
    entry.number = number;
    return entry;
}

// Gives the expected line for a channel. It goes through item() and describe(), so expected and
// actual lines share one format and a change to describe() needs no change in the test rows.
QString entry(const QString& name, const QString& url, const QString& group = QString(),
              const QString& logo = QString(), int number = 0)
{
    return describe(item(name, url, logo, group, number));
}

QStringList describeAll(const QList<ProgramListItem>& list)
{
    QStringList lines;
    for (const ProgramListItem& item : list)
        lines.append(describe(item));
    return lines;
}

// True only if the file opened and took every byte. An existing file is replaced, but the folder
// must be there already, as QFile does not create one. Closing happens when the local QFile goes
// away, so the data can be read once this returns.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened gives the same empty array as an empty file, so callers that must
// tell the two apart have to check for the file first.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The macro has to expand to a string literal, because QStringLiteral builds its data at compile
// time.
QString realListPath(const QString& fileName)
{
    return QStringLiteral(ZENTAVO_REAL_M3U) + QLatin1Char('/') + fileName;
}

// Gives the bytes a list in a legacy code page would hold. The text may use only characters that
// the code page has, as others would be replaced and could not be read back.
QByteArray encoded(const char* codec, const QString& text)
{
    return QTextCodec::codecForName(codec)->fromUnicode(text);
}

} // namespace

// Qt Test runs each private slot as a test, apart from those ending in _data, which fill the table
// for the test of the same name. That test then runs once for each row.
class ProgramListFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsChannelList_data();
    void readsChannelList();
    void readsGuideAndArchiveTies_data();
    void readsGuideAndArchiveTies();
    void readsRealLists_data();
    void readsRealLists();
    void channelListChoiceAndDefaultProgram();
    void writtenEntriesReadBackIdentical();
    void failedWriteKeepsOldFile();
    void listLimits();
    void twoPlayersKeepEachOthersChanges();
    void channelListWrittenInBackground();
};

// Each row gives a file name, the raw content and the lines expected from it in file order. The
// suffix in the file name matters, since it selects the M3U or the text format. Column names and
// types must match the QFETCH calls in readsChannelList().
void ProgramListFilesTest::readsChannelList_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    const QString cctv = QStringLiteral(u"CCTV-1 综合");
    const QString cyrillic = QStringLiteral(u"Первый канал");

    // Only the ends are trimmed: the three spaces inside the name stay, while the blanks around
    // the name and the address go.
    QTest::newRow("m3u: inner spaces and ';' kept, ends trimmed")
        << "a.m3u" << QByteArray("#EXTM3U\n#EXTINF:-1 ,  Cine34   A;B  \n  http://h/1.m3u8  \n")
        << QStringList{entry("Cine34   A;B", "http://h/1.m3u8")};
    // The name starts after the first comma outside quotes. A split at the very first comma would
    // cut tvg-name after "A" and take the rest of the attributes for the name.
    QTest::newRow("m3u: comma inside quoted attributes")
        << "a.m3u"
        << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-name=\"A, B\" tvg-logo=\"http://l/a.png\" "
                      "group-title=\"News, World\",Channel A\nhttp://h/2\n")
        << QStringList{entry("Channel A", "http://h/2", "News, World", "http://l/a.png")};
    // The last comma is no better a place to split, as it would leave just "Jerry" for the name.
    QTest::newRow("m3u: comma in the name")
        << "a.m3u" << QByteArray("#EXTINF:-1 group-title=\"Kids\",Tom, Jerry\nhttp://h/3\n")
        << QStringList{entry("Tom, Jerry", "http://h/3", "Kids")};
    // Player options become headers after a "|" in the address, percent-encoded so that a "&" or
    // "=" inside a value (%26, %3D) can't be taken for a separator. The #KODIPROP line is passed
    // over and #EXTGRP gives the group. The second channel shows that neither options nor group
    // carry over to the next entry, and that a "|" already in an address is left alone.
    QTest::newRow("m3u: options between #EXTINF and the address")
        << "a.m3u"
        << QByteArray("#EXTINF:-1,Chan\n#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11)\n"
                      "#EXTVLCOPT:http-referrer=https://r.example/p?a=1&b=2\n#KODIPROP:inputstream=x\n"
                      "#EXTGRP:Sport\nhttp://h/4\n"
                      "#EXTINF:-1,Plain\nhttp://h/5?x=1|2\n")
        << QStringList{entry("Chan",
                             "http://h/4|User-Agent=Mozilla%2F5.0%20%28X11%29"
                             "&Referer=https%3A%2F%2Fr.example%2Fp%3Fa%3D1%26b%3D2",
                             "Sport"),
                       entry("Plain", "http://h/5?x=1|2")};
    // The address already has its "|", so the new header is joined with "&". The existing a%20b is
    // not encoded a second time.
    QTest::newRow("m3u: options added to headers the address has")
        << "a.m3u" << QByteArray("#EXTINF:-1,Chan\n#EXTVLCOPT:http-referrer=http://r/\nhttp://h/7|X-Token=a%20b\n")
        << QStringList{entry("Chan", "http://h/7|X-Token=a%20b&Referer=http%3A%2F%2Fr%2F")};
    // The attributes give the same headers as the #EXTVLCOPT lines do.
    QTest::newRow("m3u: user-agent and referrer attributes")
        << "a.m3u" << QByteArray("#EXTINF:-1 user-agent=\"UA/1 x\" referrer=\"http://r/\",Chan\nhttp://h/6\n")
        << QStringList{entry("Chan", "http://h/6|User-Agent=UA%2F1%20x&Referer=http%3A%2F%2Fr%2F")};
    // A channel is added only once its address is seen, so "Two" is dropped and the entry before
    // it stays.
    QTest::newRow("m3u: #EXTINF as the last line")
        << "a.m3u" << QByteArray("#EXTM3U\n#EXTINF:-1,One\nhttp://h/1\n#EXTINF:-1,Two")
        << QStringList{entry("One", "http://h/1")};
    // A carriage return left on the line would become part of the address and make it useless.
    QTest::newRow("m3u: CR LF")
        << "a.m3u" << QByteArray("#EXTM3U\r\n#EXTINF:-1 group-title=\"G\",One\r\nhttp://h/1\r\n")
        << QStringList{entry("One", "http://h/1", "G")};
    // Left in place, the mark would keep the first line from starting with "#EXTINF", and the
    // channel would be lost. The #EXTM3U header is not required.
    QTest::newRow("m3u: byte-order mark, no header")
        << "a.m3u" << QByteArray("\xEF\xBB\xBF#EXTINF:-1,One\nhttp://h/1\n")
        << QStringList{entry("One", "http://h/1")};
    QTest::newRow("m3u: GBK")
        << "a.m3u" << QByteArray("#EXTM3U\n#EXTINF:-1,") + encoded("GBK", cctv) + "\nhttp://h/1\n"
        << QStringList{entry(cctv, "http://h/1")};
    // Not UTF-8 either: the bytes of the file tell the two code pages apart.
    const QString russian = QStringLiteral(u"Россия 1");
    // In Windows-1251 this name is the three bytes CD D2 C2. CD D2 could be one GBK character, but
    // C2 is then followed by the line end, which can't complete a pair.
    const QString ntv = QStringLiteral(u"НТВ");
    QTest::newRow("m3u: Windows-1251")
        << "a.m3u"
        << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"") + encoded("Windows-1251", QStringLiteral(u"Эфир"))
               + "\"," + encoded("Windows-1251", cyrillic) + "\nhttp://h/1\n#EXTINF:-1," + encoded("Windows-1251", russian)
               + "\nhttp://h/2\n#EXTINF:-1," + encoded("Windows-1251", ntv) + "\nhttp://h/3\n"
        << QStringList{entry(cyrillic, "http://h/1", QStringLiteral(u"Эфир")), entry(russian, "http://h/2"),
                       entry(ntv, "http://h/3")};
    // Even words of Cyrillic capitals can be valid GBK: "ЦРОД" has the bytes of "中文".
    const QString chinese = QStringLiteral(u"中文");
    // In Windows-1251 the bytes of this word, D0 C2 CE C5, are Cyrillic capitals as well, so
    // neither of the two short names settles the code page by being invalid in the other one.
    const QString news = QStringLiteral(u"新闻");
    QTest::newRow("m3u: GBK with short names")
        << "a.m3u"
        << QByteArray("#EXTINF:-1,") + encoded("GBK", chinese) + "\nhttp://h/1\n#EXTINF:-1," + encoded("GBK", news)
               + "\nhttp://h/2\n"
        << QStringList{entry(chinese, "http://h/1"), entry(news, "http://h/2")};
    // The word is CA E8 ED EE, two well-formed GBK pairs. That a line decodes as GBK without error
    // is therefore not enough to choose GBK.
    QTest::newRow("m3u: Windows-1251 word that is valid GBK")
        << "a.m3u" << QByteArray("#EXTINF:-1,") + encoded("Windows-1251", QStringLiteral(u"Кино")) + "\nhttp://h/1\n"
        << QStringList{entry(QStringLiteral(u"Кино"), "http://h/1")};
    // Western and Central European lists read as such, not as Chinese.
    const QString french = QStringLiteral(u"Télé Française");
    // One accented byte and the plain letter after it can also form a GBK pair: "ü" is FC and "l"
    // is 6C, both within the ranges for a pair.
    const QString german = QStringLiteral(u"Müller Fernsehen");
    QTest::newRow("m3u: Windows-1252")
        << "a.m3u"
        << QByteArray("#EXTM3U\n#EXTINF:-1,") + encoded("Windows-1252", french) + "\nhttp://h/1\n#EXTINF:-1,"
               + encoded("Windows-1252", german) + "\nhttp://h/2\n"
        << QStringList{entry(french, "http://h/1"), entry(german, "http://h/2")};
    // The last letter tells the Central European code pages apart: "ź" is BC in ISO-8859-2, where
    // Windows-1250 has "Ľ" and Windows-1252 has "¼".
    const QString polish = QStringLiteral(u"Telewizja Łódź");
    QTest::newRow("txt: ISO-8859-2")
        << "a.txt" << encoded("ISO-8859-2", polish) + ",http://h/1\n"
        << QStringList{entry(polish, "http://h/1")};
    // The encoding can't be settled once for the whole file: a line that is valid UTF-8 is read as
    // such even when another line needs a legacy code page.
    QTest::newRow("m3u: UTF-8 lines beside legacy ones")
        << "a.m3u"
        << QByteArray("#EXTINF:-1,") + cctv.toUtf8() + "\nhttp://h/1\n#EXTINF:-1," + encoded("Windows-1251", cyrillic)
               + "\nhttp://h/2\n"
        << QStringList{entry(cctv, "http://h/1"), entry(cyrillic, "http://h/2")};
    // The length is passed because a QByteArray made from a bare literal ends at the first NUL.
    // What follows a NUL is dropped up to the end of that line only, so the address on the next
    // line is still found.
    QTest::newRow("m3u: NUL in a UTF-8 line")
        << "a.m3u" << QByteArray("#EXTINF:-1,One\0junk\nhttp://h/1\0junk\n", 34)
        << QStringList{entry("One", "http://h/1")};
    // The value is 6011 bytes long, 11 for the start and 6000 for the filler. It stands both in
    // the header and in a channel line, so a reader with a fixed line buffer of a few kilobytes
    // would fail here.
    const QByteArray longValue = QByteArray("http://epg/").append(QByteArray(6000, 'x'));
    QTest::newRow("m3u: 6 KB lines read whole")
        << "a.m3u"
        << "#EXTM3U x-tvg-url=\"" + longValue + "\"\n#EXTINF:-1 tvg-logo=\"" + longValue + "\",Long\nhttp://h/1\n"
        << QStringList{entry("Long", "http://h/1", QString(), QString::fromLatin1(longValue))};
    // Text in brackets and a relative file name are no addresses, and the channels named before
    // them are dropped rather than given the next address. An absolute path does count. The last
    // address has no #EXTINF of its own, so it adds nothing.
    QTest::newRow("m3u: lines that are not addresses")
        << "a.m3u"
        << QByteArray("#EXTINF:-1,Gone\n[NO PUBLIC STREAM]\n#EXTINF:-1,Relative\nchannel.ts\n"
                      "#EXTINF:-1,File\n/srv/tv/one.ts\nhttp://h/orphan\n")
        << QStringList{entry("File", "/srv/tv/one.ts")};
    // The suffix is compared without regard to case; otherwise this file would be refused as an
    // unknown format.
    QTest::newRow("m3u: suffix in capitals")
        << "A.M3U" << QByteArray("#EXTINF:-1,One\nhttp://h/1\n") << QStringList{entry("One", "http://h/1")};

    // Unlike in M3U, spaces are kept and "#" starts no comment. A line needs at least one comma,
    // but the name or the address may be empty. "a,b,c,d,e" is skipped because its fifth field,
    // "e", is not a number.
    QTest::newRow("txt: fields split as they always were")
        << "a.txt"
        << QByteArray("A b,http://h/1\nno comma\na,b,c,d,e\nEmpty url,\n,http://h/empty-name\n"
                      "#hash,http://h/2\n\n ,  spaced \n")
        << QStringList{entry("A b", "http://h/1"), entry("Empty url", ""), entry("", "http://h/empty-name"),
                       entry("#hash", "http://h/2"), entry(" ", "  spaced ")};
    // The group is the third field and the logo the fourth. An empty group must still keep its
    // place, or the logo of B would be read as its group.
    QTest::newRow("txt: group and logo fields")
        << "a.txt" << QByteArray("A,http://h/1,News\nB,http://h/2,,http://l/b.png\n")
        << QStringList{entry("A", "http://h/1", "News"), entry("B", "http://h/2", "", "http://l/b.png")};
    // The number is the fifth field; lines of four fields or fewer (older
    // files) read as they did. A fifth field that is not a number, or a
    // sixth field, makes the line one to skip.
    QTest::newRow("txt: channel numbers")
        << "a.txt" << QByteArray("A,http://h/1,News,,12\nB,http://h/2\nC,http://h/3,,,x\nD,http://h/4,G,L,5,more\n"
                                 "E,http://h/5,G,http://l/e.png,00042\nF,http://h/6,,,\n")
        << QStringList{entry("A", "http://h/1", "News", "", 12), entry("B", "http://h/2"),
                       entry("E", "http://h/5", "G", "http://l/e.png", 42), entry("F", "http://h/6")};
    // A number that can't be used costs the channel only its number, not its place in the list,
    // whereas a bad fifth field in a text list drops the whole line. 99999 is kept while 123456,
    // 0, -3 and "five" count as none. Quotes are optional, and the attribute name may be in
    // capitals.
    QTest::newRow("m3u: tvg-chno")
        << "a.m3u"
        << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-chno=\"12\" group-title=\"News\",A\nhttp://h/1\n"
                      "#EXTINF:-1 tvg-chno=7,B\nhttp://h/2\n#EXTINF:-1 tvg-chno=\"five\",C\nhttp://h/3\n"
                      "#EXTINF:-1 tvg-chno=\"0\",D\nhttp://h/4\n#EXTINF:-1 TVG-CHNO=\"123456\",E\nhttp://h/5\n"
                      "#EXTINF:-1 tvg-chno=\"-3\",F\nhttp://h/6\n#EXTINF:-1 tvg-chno=\"99999\",G\nhttp://h/7\n")
        << QStringList{entry("A", "http://h/1", "News", "", 12), entry("B", "http://h/2", "", "", 7),
                       entry("C", "http://h/3"), entry("D", "http://h/4"), entry("E", "http://h/5"),
                       entry("F", "http://h/6"), entry("G", "http://h/7", "", "", 99999)};
    // A backslash before a comma or another backslash is an escape and is taken off. Before any
    // other character, as in "\x" here, it stays, so paths written without escapes keep their
    // separators.
    QTest::newRow("txt: escaped commas and backslashes")
        << "a.txt" << QByteArray("Tom\\, Jerry,http://h/a\\,b\nC:\\\\dir\\x,/m/1\n")
        << QStringList{entry("Tom, Jerry", "http://h/a,b"), entry("C:\\dir\\x", "/m/1")};
    QTest::newRow("txt: CR LF and byte-order mark")
        << "a.txt" << QByteArray("\xEF\xBB\xBFOne,http://h/1\r\nTwo,http://h/2\r\n")
        << QStringList{entry("One", "http://h/1"), entry("Two", "http://h/2")};
    // The mark is taken off the bytes before the line's encoding is chosen.
    QTest::newRow("txt: byte-order mark before a GBK line")
        << "a.txt" << QByteArray("\xEF\xBB\xBF") + encoded("GBK", cctv) + ",http://h/1\n"
        << QStringList{entry(cctv, "http://h/1")};
    QTest::newRow("txt: GBK and NUL")
        << "a.txt"
        << encoded("GBK", cctv) + ",http://h/1\n" + QByteArray("One,http://h/2\0junk\n", 20)
        << QStringList{entry(cctv, "http://h/1"), entry("One", "http://h/2")};
}

// Comparing the whole list at once also checks the order and catches channels that should have
// been skipped. Guide and archive fields do not show in these lines; readsGuideAndArchiveTies()
// covers them.
void ProgramListFilesTest::readsChannelList()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(fileName);
    QVERIFY(writeBytes(path, content));

    ProgramListFiles lists(dir.path());
    QVERIFY(lists.loadIPTVChannelListFile(path));
    QCOMPARE(describeAll(lists.iptvChannels()), expected);
}

// What ties a channel to the guide and the archive, as one line.
QString ties(const ProgramListItem& item)
{
    // Each arg() call fills the lowest places still open, so the calls must follow the order of
    // the places: three texts, the shift, two texts, the days. A value with a percent sign and a
    // digit would be taken for a place by a later call. Whole shifts print without a fraction, as
    // in "-2".
    return QStringLiteral("%1|id=%2|name=%3|shift=%4|%5|%6|%7")
        .arg(item.name, item.tvgId, item.tvgName)
        .arg(item.tvgShiftHours)
        .arg(item.catchupMode, item.catchupSource)
        .arg(item.catchupDays);
}

// The expected lines are in the format of ties(), where an unset text leaves its place empty and
// an unset number shows as 0.
void ProgramListFilesTest::readsGuideAndArchiveTies_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("guides"); // the header's x-tvg-url

    // The leading plus sign is accepted, so "+1.5" gives 1.5. The archive source is kept with its
    // placeholders unfilled.
    QTest::newRow("channel's own")
        << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-id=\"one.de\" tvg-name=\"Das Erste\" tvg-shift=\"+1.5\" "
                      "catchup=\"append\" catchup-source=\"?utc={utc}&d={duration}\" catchup-days=\"5\",ARD\n"
                      "http://h/1\n")
        << QStringList{"ARD|id=one.de|name=Das Erste|shift=1.5|append|?utc={utc}&d={duration}|5"} << "";
    // A value in the header applies only where the channel has none. B's shift of "0" is a value
    // of its own and wins over the header's -2, so an absent shift has to be told apart from zero
    // while reading. C's timeshift of 1 replaces the header's catchup-days of 3.
    QTest::newRow("header's for those without")
        << QByteArray("#EXTM3U x-tvg-url=\"http://g/a.xml.gz,http://g/b.xml\" tvg-shift=-2 catchup=\"shift\" "
                      "catchup-days=\"3\"\n"
                      "#EXTINF:-1 tvg-id=\"a\",A\nhttp://h/1\n"
                      "#EXTINF:-1 tvg-shift=\"0\" catchup-days=\"7\",B\nhttp://h/2\n"
                      "#EXTINF:-1 CATCHUP=\"flussonic\" timeshift=\"1\",C\nhttp://h/3\n")
        << QStringList{"A|id=a|name=|shift=-2|shift||3", "B|id=|name=|shift=0|shift||7",
                       "C|id=|name=|shift=-2|flussonic||1"}
        << "http://g/a.xml.gz,http://g/b.xml";
    // A count of days without a mode means there is an archive, so the mode becomes "default".
    // When a channel has both attributes, catchup-days wins over timeshift: C gets 6, not 2.
    QTest::newRow("days alone: default archive; timeshift as days")
        << QByteArray("#EXTM3U\n#EXTINF:-1 catchup-days=\"4\",A\nhttp://h/1\n"
                      "#EXTINF:-1 timeshift=\"2\",B\nhttp://h/2\n"
                      "#EXTINF:-1 timeshift=\"2\" catchup-days=\"6\",C\nhttp://h/3\n")
        << QStringList{"A|id=|name=|shift=0|default||4", "B|id=|name=|shift=0|default||2",
                       "C|id=|name=|shift=0|default||6"}
        << "";
    // The header names timeshift, the channel catchup-days: the channel's own
    // count wins, whichever attribute it came in.
    QTest::newRow("channel's days over the header's timeshift")
        << QByteArray("#EXTM3U timeshift=\"9\" catchup-source=\"http://a/{start}\"\n"
                      "#EXTINF:-1 catchup-days=\"2\",A\nhttp://h/1\n#EXTINF:-1,B\nhttp://h/2\n")
        << QStringList{"A|id=|name=|shift=0|default|http://a/{start}|2",
                       "B|id=|name=|shift=0|default|http://a/{start}|9"}
        << "";
    // A shift of 25 hours is refused and becomes 0, while 1000 days are cut to 365. In B the
    // unreadable catchup-days gives way to timeshift. In A the count of -1 becomes 0 and so brings
    // no default archive. A decimal comma is accepted: "-0,5" is -0.5.
    QTest::newRow("values out of range or not numbers")
        << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-shift=\"25\" catchup-days=\"-1\",A\nhttp://h/1\n"
                      "#EXTINF:-1 tvg-shift=\"x\" catchup-days=\"many\" timeshift=\"1000\",B\nhttp://h/2\n"
                      "#EXTINF:-1 tvg-shift=\"-0,5\",C\nhttp://h/3\n")
        << QStringList{"A|id=|name=|shift=0|||0", "B|id=|name=|shift=0|default||365",
                       "C|id=|name=|shift=-0.5|||0"}
        << "";
    // Commas, backslashes and "=" in the values go through the kept list.
    QTest::newRow("values that need escapes")
        << QByteArray("#EXTM3U url-tvg=\"http://g/c.xml\"\n"
                      "#EXTINF:-1 tvg-id=\"a,b\\\\c\" tvg-name=\"x=y\" catchup-source=\"http://a/?s={start},e={end}\","
                      "#EXTM3U look-alike\nhttp://h/1\n")
        << QStringList{"#EXTM3U look-alike|id=a,b\\\\c|name=x=y|shift=0||http://a/?s={start},e={end}|0"} << "";
}

// Each row is checked twice, as read from the M3U file and after a round trip through the saved
// list. The second pass is why one row has a channel name starting with "#EXTM3U": as a name in
// the saved list it must not be taken for a header.
void ProgramListFilesTest::readsGuideAndArchiveTies()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QFETCH(QString, guides);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("list.m3u"), content));
    ProgramListFiles lists(dir.path());
    QVERIFY(lists.loadIPTVChannelListFile(dir.filePath("list.m3u")));
    QStringList read;
    for (const ProgramListItem& item : lists.iptvChannels())
        read.append(ties(item));
    QCOMPARE(read, expected);
    // value() gives an empty string for an attribute that is not there, which is what rows without
    // x-tvg-url expect.
    QCOMPARE(lists.channelListAttributes().value("x-tvg-url"), guides);

    // Kept in the data folder and read back whole at the next start.
    QVERIFY(lists.updateIPTVChannelFile());
    ProgramListFiles restarted(dir.path());
    QVERIFY(restarted.loadIPTVChannelListLocalFile());
    // Compares the items themselves and not their text. The header attributes have to survive as
    // well, since they belong to the list and not to any one channel.
    QCOMPARE(restarted.iptvChannels(), lists.iptvChannels());
    QCOMPARE(restarted.channelListAttributes(), lists.channelListAttributes());
}

// An index of 0 or more names the exact place of the expected entry. With -1 it may stand
// anywhere, so these rows don't depend on how many channels come before it.
void ProgramListFilesTest::readsRealLists_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    QTest::newRow("china, first") << "freetv_playlist_china.m3u8" << 0
                                  << entry(QStringLiteral(u"CCTV-1 综合"), "http://74.91.26.218:82/live/cctv1hd.m3u8",
                                           "China", "https://i.imgur.com/uHU6Vc0.png", 1);
    // "tvg-chno=\"D011\"": not a number, so none.
    QTest::newRow("japan, first") << "freetv_playlist_japan.m3u8" << 0
                                  << entry(QStringLiteral(u"NHK総合 (東京)"),
                                           "https://naori-test.netgenx.site/pxx.php?shk_cid=hdgd01#.m3u8",
                                           QStringLiteral(u"日本 / Japan"), "https://i.imgur.com/fAZ2BEZ.png");
    QTest::newRow("world, Cyrillic") << "freetv_playlist.m3u8" << -1
                                     << entry(QStringLiteral(u"Первый Информацыйнный"),
                                              "https://ngtrk.dc.beltelecom.by/ngtrk/smil:informacionnyy.smil/playlist.m3u8",
                                              "Belarus", "https://smotret.tv/images/pervyj-informacionnyj.webp");
    QTest::newRow("world, runs of spaces") << "freetv_playlist.m3u8" << -1
                                           << entry(QStringLiteral(u"Cine34   Ⓖ"),
                                                    "https://live02-seg.msf.cdn.mediaset.net/live/ch-b6/b6-clr.isml/index.m3u8",
                                                    "Italy", "https://i.imgur.com/YyldwhI.png", 34);
}

// Every channel with an address, in file order; index -1 looks the entry up.
void ProgramListFilesTest::readsRealLists()
{
    QFETCH(QString, fileName);
    QFETCH(int, index);
    QFETCH(QString, expected);

    const QString path = realListPath(fileName);
    QVERIFY2(QFile::exists(path), qPrintable(path));

    // Counted independently: "#EXTINF" lines whose next line holds "://".
    const QList<QByteArray> lines = readBytes(path).split('\n');
    // This simple count works only for lists with the address directly after #EXTINF and plain LF
    // line ends. Option lines in between would hide an address, and a carriage return would make
    // it differ from the trimmed one the reader gives.
    QStringList addresses;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).startsWith("#EXTINF") && lines.at(i + 1).contains("://"))
            addresses.append(QString::fromUtf8(lines.at(i + 1)));
    }
    // Guards against a pass by accident: with a nearly empty file, two empty lists would compare
    // as equal. It also makes the fixed index used below a valid one once the addresses match.
    QVERIFY(addresses.size() > 20);

    // The shared temporary folder will do as data folder here, as this test asks for nothing to be
    // saved.
    ProgramListFiles lists(QDir::tempPath());
    QVERIFY(lists.loadIPTVChannelListFile(path));
    QStringList urls;
    for (const ProgramListItem& item : lists.iptvChannels())
        urls.append(item.url);
    QCOMPARE(urls, addresses);

    const QStringList all = describeAll(lists.iptvChannels());
    if (index >= 0)
        QCOMPARE(all.at(index), expected);
    else
        QVERIFY2(all.contains(expected), qPrintable(expected));

    const QString epg = lists.channelListAttributes().value("x-tvg-url");
    QVERIFY(epg.startsWith("https://epgshare01.online/"));
    // The header line of these lists is itself over 6000 characters long, so this fails if long
    // lines are cut.
    QVERIFY(epg.size() > 6000);
}

// Follows the channel list through one session: nothing loaded, a list chosen, a restart, and then
// files that must be refused. The default program is the first channel of the list.
void ProgramListFilesTest::channelListChoiceAndDefaultProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ProgramListFiles lists(dir.path());
    ProgramListItem program;
    // With no channels the call reports failure, so callers must check the result before they use
    // the program.
    QVERIFY(!lists.getDefaultPlayProgram(program));

    QVERIFY(writeBytes(dir.filePath("a.M3u8"), "#EXTINF:-1,One\nhttp://h/1\n#EXTINF:-1,Two\nhttp://h/2\n"));
    QVERIFY(lists.loadIPTVChannelListFile(dir.filePath("a.M3u8")));
    QVERIFY(lists.getDefaultPlayProgram(program));
    QCOMPARE(describe(program), entry("One", "http://h/1"));

    // The channel list is kept as a text list and read back from there.
    QVERIFY(lists.updateIPTVChannelFile());
    ProgramListFiles restarted(dir.path());
    QVERIFY(restarted.loadIPTVChannelListLocalFile());
    QCOMPARE(restarted.iptvChannels(), lists.iptvChannels());

    // Unknown suffix, missing file, or a file without a channel (an HLS
    // playlist names segments, not channels): the channels stay.
    const QList<ProgramListItem> before = lists.iptvChannels();
    // The content would be a valid text list; it is the suffix alone that makes this file one to
    // refuse.
    QVERIFY(writeBytes(dir.filePath("a.pls"), "One,http://h/1\n"));
    QVERIFY(writeBytes(dir.filePath("hls.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg0.ts\n"));
    QVERIFY(writeBytes(dir.filePath("empty.txt"), ""));
    for (const char* name : {"a.pls", "missing.m3u", "hls.m3u8", "empty.txt"}) {
        QVERIFY(!lists.loadIPTVChannelListFile(dir.filePath(name)));
        // A refused file must not leave the list empty or half replaced, so the new channels may
        // take over only after the whole read has succeeded.
        QCOMPARE(lists.iptvChannels(), before);
    }
    QVERIFY(lists.getDefaultPlayProgram(program));
    QCOMPARE(program.name, QString("One"));
}

// Whatever an entry holds, the text format has to give it back unchanged, with duplicates and
// wholly empty entries in their places.
void ProgramListFilesTest::writtenEntriesReadBackIdentical()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The "data" folder does not exist yet, so updateProgramListFile() has to create it.
    const QString path = dir.filePath("data/list.txt");
    // The entries aim at the escapes: commas, backslashes at the end of a field, real line breaks
    // beside a literal "\n", and spaces at the ends. An unescaped line break would split one entry
    // in two. The third argument of item() is the logo, so most of the odd texts there test that
    // field.
    const QList<ProgramListItem> written{
        item("Plain", "http://h/1", "", ""),
        item("Tom, Jerry", "http://h/a,b?c=1,2", "News, World", ""),
        item(QStringLiteral(u"CCTV-1 综合"), "/srv/tv/一.ts", QStringLiteral(u"日本 / Japan"), ""),
        item("Headers", "http://h/4|User-Agent=UA%2F1&Referer=http%3A%2F%2Fr%2F", "", "http://l/4.png"),
        item("back\\slash\\", "C:\\dir\\,x", "\\,", ""),
        item("", "", "", ""),
        item("Plain", "http://h/1", "", ""),
        item("#hash; semi", "  spaced  ", "", ""),
        item("two\nlines\r", "/media/a\nb.mkv", "", ""),
        item("n\\n", "\\r\\", "", ""),
        item("Numbered", "http://h/5", "", "", 7),
        item("All, of it", "http://h/6", "http://l/6.png", "Kids", 99999),
        {"Tied", "http://h/7", "", "", 0, "t.7", "Tied, HD", -1.5, "shift", "http://a/{utc}", 3},
        {"Archive", "http://h/8", "", "G", 3, "", "", 0, "default", "", 7},
    };
    QVERIFY(ProgramListFiles::updateProgramListFile(written, path));
    QList<ProgramListItem> read;
    QVERIFY(ProgramListFiles::loadProgramListFileTXT(path, read));
    // The text comparison comes first because it shows which line differs. The one after it also
    // covers the guide and archive fields, which describe() leaves out.
    QCOMPARE(describeAll(read), describeAll(written));
    QVERIFY(read == written);
    // A plain entry is still written as the two fields older files hold.
    QVERIFY(readBytes(path).startsWith("Plain,http://h/1\n"));
    // The empty group and logo are written out here, as the number must stay the fifth field. In
    // the Archive line, only the named fields that are set follow the number.
    QVERIFY(readBytes(path).contains("\nNumbered,http://h/5,,,7\n"));
    QVERIFY(readBytes(path).contains("\nArchive,http://h/8,G,,3,catchup=default,catchup-days=7\n"));

    // What a later version may add is passed over; a field that is not
    // "name=value" after the number makes the line no entry.
    QVERIFY(writeBytes(path, "A,http://h/1,,,,tvg-id=a,colour=red,tvg-shift=2\nB,http://h/2,,,,tvg-id\n"
                             "C,http://h/3,,,1,=x\n"));
    read.clear();
    QVERIFY(ProgramListFiles::loadProgramListFileTXT(path, read));
    // Only A remains: its unknown "colour" is ignored and its empty number field is allowed. B has
    // a field without "=", and C has one without a name before it.
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().tvgId, QString("a"));
    QCOMPARE(read.first().tvgShiftHours, 2.0);
}

// A save that can't be finished must leave the earlier list whole, so the old file may not be
// emptied before the new content is ready.
void ProgramListFilesTest::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("data");
    const QString path = folder + "/favoritelist.txt";
    QVERIFY(ProgramListFiles::updateProgramListFile({item("Old", "http://h/old", "", "")}, path));
    const QByteArray before = readBytes(path);

    // Takes away the right to create or rename files in the folder, while the list can still be
    // read. The first save and the copy of its bytes have to come before this.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        // The block limits how long this object lives: it is there for the failing save and gone
        // again before the folder's permissions are restored.
        ObeyFilePermissions obey;
        QVERIFY(obey.ok());
        // Has to come before the call that warns. It also makes the warning a requirement, as Qt
        // Test fails the test if the expected message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't open program list file"));
        QVERIFY(!ProgramListFiles::updateProgramListFile({item("New", "http://h/new", "", "")}, path));
    }
    // Without write access to the folder, QTemporaryDir could not remove the file in it at the
    // end.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(readBytes(path), before);
    // The failed save must not leave a half-written second file beside the list either.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"favoritelist.txt"});
}

// The history and the local files keep the latest entries; the favourites
// keep every one.
void ProgramListFilesTest::listLimits()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ProgramListFiles lists(dir.path());
    // 130 entries are more than the history and the local files hold, so both have to drop their
    // oldest ones, while the favourites must keep all of them.
    for (int i = 0; i < 130; ++i) {
        const QString n = QString::number(i);
        lists.appendHistoryProgram(item("c" + n, "http://h/" + n, "", ""));
        lists.appendFavoriteProgram(item("f" + n, "http://f/" + n, "", ""));
        lists.appendLocalPlayableFile(item("l" + n, "/m/" + n + ".mkv", "", ""));
    }
    // Replaying a channel already in the history adds nothing.
    lists.appendHistoryProgram(item("c129", "http://h/129", "", ""));
    lists.appendHistoryProgram(item("c1", "http://h/1", "", ""));
    // The history keeps 129 entries, so adding c129 pushed out c0 and left c1 to c129. Replaying
    // c1 neither adds it again nor moves it to the end: it is still the first.
    QCOMPARE(lists.history().size(), 129);
    QCOMPARE(lists.history().first().name, QString("c1"));
    QCOMPARE(lists.history().last().name, QString("c129"));
    // 65 local files are kept, which leaves l65 to l129.
    QCOMPARE(lists.localFiles().size(), 65);
    QCOMPARE(lists.localFiles().first().name, QString("l65"));
    QCOMPARE(lists.favorites().size(), 130);
    QCOMPARE(lists.favorites().first().name, QString("f0"));
    // Favourites take the same entry again.
    lists.appendFavoriteProgram(item("f129", "http://f/129", "", ""));
    QCOMPARE(lists.favorites().size(), 131);
    QCOMPARE(lists.favorites().last().name, QString("f129"));

    // Nothing was saved explicitly before this, so each append has to write its list to disk by
    // itself.
    ProgramListFiles restarted(dir.path());
    restarted.loadHistoryListFile();
    restarted.loadFavoriteListFile();
    restarted.loadLocalFilesListFile();
    QCOMPARE(restarted.history(), lists.history());
    QCOMPARE(restarted.favorites(), lists.favorites());
    QCOMPARE(restarted.localFiles(), lists.localFiles());
}

// Two players on one data folder: neither writes its older copy of a list
// over what the other added, renamed or removed.
void ProgramListFilesTest::twoPlayersKeepEachOthersChanges()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Gives both players the same starting list, which one of them later takes an entry from.
    QVERIFY(ProgramListFiles::updateProgramListFile({item("Own", "http://f/own", "", "")},
                                                    dir.filePath("favoritelist.txt")));
    ProgramListFiles first(dir.path());
    ProgramListFiles second(dir.path());
    for (ProgramListFiles* lists : {&first, &second}) {
        lists->loadFavoriteListFile();
        lists->loadHistoryListFile();
    }
    first.appendFavoriteProgram(item("A", "http://f/a", "", ""));
    // At this point the second player's own copy still lacks A. It has to take in the file's
    // current list before adding B, or saving would wipe out A.
    second.appendFavoriteProgram(item("B", "http://f/b", "", ""));
    first.appendHistoryProgram(item("H1", "http://h/1", "", ""));
    second.appendHistoryProgram(item("H2", "http://h/2", "", ""));
    // One clears what the other shows, and the other adds after that.
    first.changeList(ProgramListFiles::FavoriteList, [](QList<ProgramListItem>& list) {
        // The first entry is "Own". The first player never loaded B itself, so the list handed in
        // here must be the one from the file: Own, A, B becomes A, B.
        list.removeFirst();
        return true;
    });
    // The second player still shows "Own" in its copy. Adding C to that copy would bring the
    // removed entry back; the file must end up as A, B, C.
    second.appendFavoriteProgram(item("C", "http://f/c", "", ""));

    ProgramListFiles reader(dir.path());
    reader.loadFavoriteListFile();
    reader.loadHistoryListFile();
    QCOMPARE(describeAll(reader.favorites()),
             QStringList({entry("A", "http://f/a"), entry("B", "http://f/b"), entry("C", "http://f/c")}));
    QCOMPARE(describeAll(reader.history()), QStringList({entry("H1", "http://h/1"), entry("H2", "http://h/2")}));
    // An append brings the player's own copy up to date too, so what it shows matches the file
    // without a separate reload.
    QCOMPARE(second.favorites(), reader.favorites());
    // The lock is gone with the change.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"favoritelist.txt", "historylist.txt"}));
}

// The channel list written on a worker: a change made at once is made to the
// new channels (never to the file as it was before, nor taken for another
// player's change), another player sees the new file, and nothing written
// is lost when the lists go away.
void ProgramListFilesTest::channelListWrittenInBackground()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(ProgramListFiles::updateProgramListFile({item("Old", "http://h/old", "", "")}, dir.filePath("iptvlist.txt")));
    // Loads the old list before anything is replaced, so that this player has an outdated copy to
    // refresh at the end.
    ProgramListFiles other(dir.path());
    QVERIFY(other.loadIPTVChannelListLocalFile());

    QList<ProgramListItem> channels;
    // So many channels give the worker enough to do that the calls below can meet a write still
    // under way. The checks hold just as well if the write finishes first.
    for (int i = 0; i < 20000; ++i) {
        ProgramListItem channel;
        channel.name = QString("Channel %1").arg(i);
        channel.url = QString("http://h/%1").arg(i);
        channel.tvgId = QString("c%1").arg(i);
        channels.append(channel);
    }
    const QMap<QString, QString> header{{"x-tvg-url", "http://127.0.0.1:9/g.xml"}};
    {
        // The block ends the life of this object while its second write may still be running.
        ProgramListFiles lists(dir.path());
        QVERIFY(lists.loadIPTVChannelListLocalFile());
        lists.setIptvChannels(channels, header);
        lists.writeIptvInBackground();
        // Starts as true so that the check below proves changeList() set it to false, and did not
        // merely leave it alone.
        bool reloaded = true;
        QVERIFY(lists.changeList(ProgramListFiles::IptvList, [](QList<ProgramListItem>& list) {
            list.first().name = "Renamed";
            return true;
        }, &reloaded));
        // The file did change on disk, but through this object's own write. Taking that for
        // another player's change would reload the list for nothing.
        QVERIFY(!reloaded);
        channels.first().name = "Renamed";
        QCOMPARE(lists.iptvChannels(), channels);

        // Replaced again, and gone before the write is done.
        channels.removeLast();
        // The expected list is now 19999 channels with the first one renamed. This write must win
        // over the earlier ones, whatever order the work is done in.
        lists.setIptvChannels(channels, header);
        lists.writeIptvInBackground();
    }
    // The other player still holds the old list, so it must notice the newer file. That the file
    // is complete here shows that the pending write was finished before the object was gone.
    QVERIFY(other.reloadIfChanged(ProgramListFiles::IptvList));
    QCOMPARE(other.iptvChannels(), channels);
    QCOMPARE(other.channelListAttributes(), header);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ProgramListFilesTest)
#include "tst_programlistfiles.moc"
