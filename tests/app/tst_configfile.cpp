/*
 * Checks ConfigFile against real files in a temporary folder and against the configuration
 * compiled into the program's resources. Most tests write an application file and a user file,
 * build a store on both, change it through "app." and "user." keys, save, and then read the result
 * back from disk. The file format itself is tested through the static load and save functions,
 * with no store involved. Later tests cover what a save must survive: a failed write, lookups from
 * other threads, a second store on the same user file, and values set for one run only.
 */
#include "configfile.h"
#include "filepermissions.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using Table = QHash<QString, QString>;
// The data tables below pass a Table through addColumn and QFETCH, which work by metatype. The
// alias is needed here because a macro would take the comma in QHash<QString, QString> as
// separating two arguments.
Q_DECLARE_METATYPE(Table)

namespace {

// Opening with WriteOnly truncates, so rows of a data-driven test can reuse one path without
// leftovers from the row before. The result of mkpath is not looked at: a folder that could not be
// made shows up as a failed open.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both come back as empty bytes, so a caller that must tell
// them apart has to check for existence itself.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Table loadFile(const QString& path)
{
    Table table;
    ConfigFile::loadConfigFileToHash(path, table);
    return table;
}

// 2000 characters; after "k=" the three bytes of the "频" sit at bytes
// 1023 to 1025 of the line.
QString longCharacterValue()
{
    return QString(1021, 'x') + QString::fromUtf8("频") + QString(978, 'y');
}

} // namespace

// QtTest runs the private slots in the order they are declared, and calls a slot once for each row
// of its _data partner. A failing check returns from the slot it stands in, so whatever must be
// undone has to be undone before the check.
class ConfigFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatRules_data();
    void formatRules();
    void includesAppendAndDoNotNest();
    void shippedConfiguration_data();
    void shippedConfiguration();
    void shippedIconAliasesKeepTheirOrder();
    void prefixesSelectTheTable();
    void keysByPrefix_data();
    void keysByPrefix();
    void readingAMissingUserKeyWritesItEmpty();
    void effectiveValue_data();
    void effectiveValue();
    void saveRoundTripsAndSignals();
    void lineBreaksAreWrittenAsBlanks_data();
    void lineBreaksAreWrittenAsBlanks();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void lookupsFromThreadsWhileSaving();
    void twoStoresKeepEachOthersChanges();
    void runOverrideIsNeverSaved();

private:
    // One folder for the whole run, deleted with the test object. Each test takes a file or
    // subfolder name of its own in it, so that no test reads what another one wrote.
    QTemporaryDir m_dir;
};

// Each row is the raw bytes of a file and the table that loading must give. Bytes rather than
// text, because line endings, a NUL and the byte position of a character are what is being tested.
void ConfigFileTest::formatRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Table>("expected");

    // With "k=" in front, these 1022 characters fill bytes 0 to 1023, so "tail=" begins exactly at
    // byte 1024. A reader that took lines in pieces of 1024 bytes would cut there and find a false
    // entry named "tail". The 471 further characters bring the line to 1500 bytes: 1024 + 5 + 471.
    const QByteArray longValue(1022, 'x');
    const QByteArray rest(1500 - 1024 - 5, 'y');

    QTest::newRow("plain") << QByteArray("a=1\nb=two words\n") << Table{{"a", "1"}, {"b", "two words"}};
    QTest::newRow("blanks around = belong to key and value")
        << QByteArray("key = value\n") << Table{{"key ", " value"}};
    QTest::newRow("CR LF like LF") << QByteArray("a=1\r\nb=2\r\n") << Table{{"a", "1"}, {"b", "2"}};
    QTest::newRow("no final line feed") << QByteArray("a=1\nb=2") << Table{{"a", "1"}, {"b", "2"}};
    QTest::newRow("empty lines skipped") << QByteArray("\n\na=1\n\n") << Table{{"a", "1"}};
    QTest::newRow("# in first column is a comment") << QByteArray("#a=1\nb=2\n") << Table{{"b", "2"}};
    QTest::newRow("# after a blank is an entry") << QByteArray(" #a=1\n") << Table{{" #a", "1"}};
    QTest::newRow("no = skipped") << QByteArray("just words\na=1\n") << Table{{"a", "1"}};
    QTest::newRow("value keeps later = signs")
        << QByteArray("url=http://host/live.m3u8?token=abc&user=x\n")
        << Table{{"url", "http://host/live.m3u8?token=abc&user=x"}};
    QTest::newRow("empty value kept") << QByteArray("a=\n") << Table{{"a", ""}};
    // Repeated keys add up instead of replacing each other, and an empty repeat still adds its
    // comma: 1, then 1,2, then "1,2,". The include list relies on the same joining when "include"
    // is given on several lines.
    QTest::newRow("duplicates joined by comma") << QByteArray("a=1\na=2\na=\n") << Table{{"a", "1,2,"}};
    // The length 6 has to be given, since QByteArray would otherwise stop at the NUL and the "c"
    // after it would not reach the file.
    QTest::newRow("NUL ends the line") << QByteArray("a=b\0c\n", 6) << Table{{"a", "b"}};
    QTest::newRow("UTF-8") << QByteArray("name=Ünïcödé 频道\n")
                           << Table{{"name", QString::fromUtf8("Ünïcödé 频道")}};
    QTest::newRow("1500-byte line read whole")
        << QByteArray("k=" + longValue + "tail=" + rest + "\nnext=1\n")
        << Table{{"k", QString::fromLatin1(longValue + "tail=" + rest)}, {"next", "1"}};
    QTest::newRow("2000 characters, one of three bytes across byte 1024")
        << (QByteArray("k=") + longCharacterValue().toUtf8() + "\n")
        << Table{{"k", longCharacterValue()}};
}

void ConfigFileTest::formatRules()
{
    QFETCH(QByteArray, text);
    QFETCH(Table, expected);
    const QString path = m_dir.filePath("format.conf");
    QVERIFY(writeFile(path, text));
    QCOMPARE(loadFile(path), expected);
}

// The "include" key is both an instruction and an ordinary entry, which makes its final value show
// the order of work. The two lines in app.conf join to one.conf,two.conf,missing.conf; loading
// one.conf then appends its own three.conf to the same key. That fourth name is listed but not
// loaded, so the names to load are those of the application file alone. A name without a file,
// missing.conf, does not stop the rest.
void ConfigFileTest::includesAppendAndDoNotNest()
{
    const QString dir = m_dir.filePath("includes");
    QVERIFY(writeFile(dir + "/app.conf",
                      "include=one.conf\ninclude=two.conf,missing.conf\nshared=app\n"));
    QVERIFY(writeFile(dir + "/one.conf", "shared=one\nfrom_one=1\ninclude=three.conf\n"));
    QVERIFY(writeFile(dir + "/two.conf", "from_two=2\n"));
    QVERIFY(writeFile(dir + "/three.conf", "from_three=3\n"));

    ConfigFile store({dir + "/app.conf", dir + "/user.conf", dir});
    QCOMPARE(store.value("app.include"), QString("one.conf,two.conf,missing.conf,three.conf"));
    // The application file's value comes first; an include only appends.
    QCOMPARE(store.value("app.shared"), QString("app,one"));
    QCOMPARE(store.value("app.from_one"), QString("1"));
    QCOMPARE(store.value("app.from_two"), QString("2"));
    // Asked through keys() because value() gives an empty string for an absent key too, which
    // would not show that three.conf was left unread.
    QVERIFY(!store.keys("app").contains("from_three"));
}

// Keys stand here without "app.", which the test adds. The values repeat the shipped files
// literally, so changing a shipped default means changing its row as well.
void ConfigFileTest::shippedConfiguration_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QList<QPair<QString, QString>> rows = {
        {"exclusionlist.suffix", "doc,ppt,pptx,md5,sha256"},
        {"localfileslist.suffix", "mkv,bdmv,iso,dat,rm,rmvb,mp4,mp3,mpeg,ts,mov,avi,flv,mpg,m4v,webm,wmv,m2ts,mts,vob,ogv,3gp,m4a,aac,flac,wav,ogg,oga,opus,mka,wma,*"},
        {"iptvlist.suffix", "txt,m3u,m3u8"},
        {"diskimagelist.suffix", "bdmv,img,iso"},
        {"auto_start_play", "1"},
        {"play.seek_interval_seconds", "5"},
        {"audio.force_stereo_channels", "1"},
        {"audio.initial_volume", "100"},
        {"audio.change_device_reboot", "1"},
        {"mouse_pointer_auto_hide_seconds", "6"},
        {"program_dock.auto_show", "0"},
        {"program_dock.timeout", "6"},
        {"hwaccel.enable", "0"},
        {"iptv.auto_download", "0"},
        {"iptv.check_interval_seconds", "21600"},
        {"hwaccel.preferred_device.linux", "vdpau,vaapi,nvdec,dxva2,d3d11va2,d3d11va,xvmc"},
        {"theme.default", "psblack"},
        {"iconfont.font_path", ":/share/fonts/fontawesome-webfont.ttf"},
        {"iconfont.font_alias", ":/share/fonts/fontawesome-webfont.alias"},
        {"onscreenmessage.enable", "1"},
        {"onscreenmessage.clear_timeout_seconds", "3"},
        {"onscreenmessage.status_timeout_seconds", "8"},
        {"onscreenmessage.xleft", "12"},
        {"onscreenmessage.ytop", "26"},
        {"onscreenmessage.line_margin", "1"},
        {"onscreenmessage.fontsize", "16"},
        {"onscreenmessage.color", "yellow"},
        {"onscreenmessage.status_display_trigger_rect", "0,0,1,0.2"},
        {"onscreenmessage.channel_banner_seconds", "4"},
        {"control_widget.tool_button_size", "20"},
        {"control_widget.playpause_button_size", "32"},
        {"control_widget.xmargin", "18"},
        {"control_widget.status_update_interval_msecondsd", "100"},
        {"control_widget.show_timeout_seconds", "3"},
        {"control_widget.height", "100"},
        {"title_widget.height", "30"},
        {"title_widget.xmargin", "3"},
        {"title_widget.ymargin", "3"},
        {"shortcut.quit_program", "q"},
        {"shortcut.quit_fullscreen", "Esc"},
        {"shortcut.audio_stereo_channels_toggle", "y"},
        {"shortcut.play_pause_toggle", "Space"},
        {"shortcut.enable_disable_subtitle_toggle", "n"},
        {"shortcut.fullscreen_toggle", "f"},
        {"shortcut.switch_program_stream", "p"},
        {"shortcut.switch_audio_stream", "a"},
        {"shortcut.switch_video_stream", "v"},
        {"shortcut.switch_subtitle_stream", "s"},
        {"shortcut.show_information", "i"},
        {"shortcut.audio_increase", "Up"},
        {"shortcut.audio_decrease", "Down"},
        {"shortcut.seek_forward", "Right"},
        {"shortcut.seek_backward", "Left"},
        {"shortcut.seek_chapter_forward", "u"},
        {"shortcut.seek_chapter_backward", "d"},
        {"shortcut.coloration_toggle", "c"},
        {"shortcut.search_subtitle", "Ctrl+s"},
        {"shortcut.screenshot", "Shift+s"},
        {"shortcut.show_control_widget", "w"},
        {"shortcut.toggle_favorite", "Return"},
        {"shortcut.video_aspection_toggle", "x"},
        {"shortcut.channel_next", "PgDown"},
        {"shortcut.channel_next_alt", "Ctrl+Down"},
        {"shortcut.channel_previous", "PgUp"},
        {"shortcut.channel_previous_alt", "Ctrl+Up"},
        {"shortcut.channel_back", "Backspace"},
        {"shortcut.record_toggle", "r"},
        {"shortcut.timeshift_live", "End"},
        {"timeshift.minutes", "60"},
        {"timeshift.max_mib", "4096"},
        {"shortcut.guide", "g"},
        // Keys no setting ships: readers get an empty value.
        {"control_widget.button.size", ""},
        {"programdock.timeout", ""},
    };
    for (const auto& row : rows)
        QTest::newRow(qPrintable(row.first)) << row.first << row.second;
}

void ConfigFileTest::shippedConfiguration()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Static, so the resource files are parsed for the first row and the same store answers the
    // others. The user file does not exist and neither does the folder given last, so the values
    // can come only from the resources.
    static ConfigFile store({":/etc/app.conf", m_dir.filePath("none/user.conf"), "/nonexistent"});
    QCOMPARE(store.value("app." + key), value);
}

// A loaded table is a hash and has lost the order of the lines, so the aliases are taken from the
// raw file. Adding, removing or moving an icon line needs the same change in the expected list.
void ConfigFileTest::shippedIconAliasesKeepTheirOrder()
{
    const QStringList expected = {
        "toggle-on=fa-toggle-on", "toggle-off=fa-toggle-off", "program=fa-video-camera",
        "video=fa-video-camera", "audio=fa-volume-up", "subtitle=fa-file-text-o",
        "chapter=fa-file-video-o", "normalscreen=fa-compress", "fullscreen=fa-expand",
        "backward=fa-backward", "fast-backward=fa-fast-backward",
        "step-backward=fa-step-backward", "forward=fa-forward", "fast-forward=fa-fast-forward",
        "step-forward=fa-step-forward", "pause=fa-pause", "play=fa-play", "stop=fa-stop",
        "volume-off=fa-volume-off", "volume-down=fa-volume-down", "volume-up=fa-volume-up",
        "screenshot=fa-camera", "close=fa-close", "list=fa-list",
        "stay-on-top-on=fa-toggle-on", "stay-on-top-off=fa-toggle-off",
        "window-close=fa-window-close-o", "window-maximize=fa-window-maximize",
        "window-minimize=fa-window-minimize", "window-restore=fa-window-restore",
        "preferences=fa-cog", "play-random=fa-random", "play-order=fa-retweet",
        "percent=fa-percent", "adjust=fa-adjust", "guide=fa-calendar"};
    QStringList icons;
    // Each line keeps what follows the common prefix: "iconfont.icon.play=fa-play" becomes
    // "play=fa-play". A repeated alias would appear twice here, where a table would join the two
    // values with a comma.
    for (const QByteArray& line : readFile(":/etc/subconfig/iconfont.conf").split('\n')) {
        if (line.startsWith("iconfont.icon."))
            icons << QString::fromUtf8(line.mid(int(strlen("iconfont.icon."))));
    }
    QCOMPARE(icons, expected);

    // The sub-configurations the resource lists, in their order, and what
    // two of them must hold.
    const Table app = loadFile(":/etc/app.conf");
    const QStringList includes = app.value("include").split(',');
    QCOMPARE(includes.size(), 12);
    for (const QString& include : includes)
        QVERIFY2(QFile::exists(include), qPrintable(include));
    QCOMPARE(loadFile(":/etc/subconfig/subtitle.conf"), Table({{"subtitle.charset", "auto"}}));
    // These compare bytes, not entries, so even a comment line or a line feed added to one of the
    // two files fails the test.
    QCOMPARE(readFile(":/etc/subconfig/font.conf"), QByteArray());
    QCOMPARE(readFile(":/etc/subconfig/hwaccel.conf"), QByteArray());
}

void ConfigFileTest::prefixesSelectTheTable()
{
    const QString dir = m_dir.filePath("prefixes");
    QVERIFY(writeFile(dir + "/app.conf", "volume=100\n"));
    QVERIFY(writeFile(dir + "/user.conf", "volume=40\n"));
    ConfigFile store({dir + "/app.conf", dir + "/user.conf", dir});

    QCOMPARE(store.value("app.volume"), QString("100"));
    QCOMPARE(store.value("user.volume"), QString("40"));
    store["user.volume"] = "55";
    QCOMPARE(QString(store["user.volume"]), QString("55"));
    QCOMPARE(store.value("app.volume"), QString("100"));
    // Reading through one key and assigning to another copies the value across the tables:
    // user.copy becomes 100, the application's volume, and not the 55 the user table holds.
    store["user.copy"] = store["app.volume"];
    QCOMPARE(store.value("user.copy"), QString("100"));

    // Neither prefix: a message, an empty value, and nothing stored.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("key must be started with app. or user."));
    // An access with a bad prefix logs two messages, and ignoreMessage has to be called before the
    // access that causes them. Each call covers one message and fails the test if that message
    // does not come, so the write and the read below need a pair each.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("key=.*volume"));
    store["volume"] = "1";
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("key must be started with app. or user."));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("key=.*volume"));
    QCOMPARE(store.value("volume"), QString());
    QCOMPARE(store.value("user.volume"), QString("55"));
    QCOMPARE(store.value("app.volume"), QString("100"));

    store.clearUserConfig();
    QVERIFY(store.keys("user").isEmpty());
    QCOMPARE(store.value("app.volume"), QString("100"));
}

// The argument of keys() picks a table and does not filter names in it. Anything beginning with
// "app" or "user" picks one, which is why "username" lists the user keys, while "shortcut." and
// the empty string give nothing. The names returned lack the prefix.
void ConfigFileTest::keysByPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("app.") << "app." << QStringList{"a1", "a2"};
    QTest::newRow("app") << "app" << QStringList{"a1", "a2"};
    QTest::newRow("user.") << "user." << QStringList{"u1"};
    QTest::newRow("username begins with user") << "username" << QStringList{"u1"};
    QTest::newRow("other") << "shortcut." << QStringList();
    QTest::newRow("empty") << "" << QStringList();
}

void ConfigFileTest::keysByPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, expected);
    const QString dir = m_dir.filePath("keys");
    QVERIFY(writeFile(dir + "/app.conf", "a1=1\na2=2\n"));
    QVERIFY(writeFile(dir + "/user.conf", "u1=1\n"));
    ConfigFile store({dir + "/app.conf", dir + "/user.conf", dir});
    QStringList keys = store.keys(prefix);
    // A hash lists its keys in no fixed order, so they are sorted before comparing.
    keys.sort();
    QCOMPARE(keys, expected);
}

// Neither file exists at the start, and building the store must not create the user file. Looking
// up user.never.set then adds an empty entry in memory, and the save writes it without its "user."
// prefix. The test makes no etc folder, so that is left to the store. effectiveValue() differs:
// its lookups add nothing.
void ConfigFileTest::readingAMissingUserKeyWritesItEmpty()
{
    const QString dir = m_dir.filePath("missing");
    ConfigFile store({dir + "/app.conf", dir + "/etc/user.conf", dir});
    QVERIFY(!QFile::exists(store.userConfigFilePath()));
    QCOMPARE(store.value("user.never.set"), QString());
    QVERIFY(store.updateUserConfigFile());
    QCOMPARE(readFile(store.userConfigFilePath()), QByteArray("never.set=\n"));
}

// The rows fix an order of fallback: the user's value if it is valid, then the application's if
// that is valid, then a built-in default. For the font size, 16 and 300 give the application's 16,
// while 4 and 300 are both out of range and give the built-in 16.
void ConfigFileTest::effectiveValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("app");  // null: not in the application file
    QTest::addColumn<QString>("user"); // null: not in user.conf
    QTest::addColumn<QString>("expected");
    // Null and empty mean different things in these columns: null leaves the key out of the file,
    // while "" writes the line "key=" with nothing after it.
    const QString none;
    QTest::newRow("user wins") << "onscreenmessage.fontsize" << "16" << "20" << "20";
    QTest::newRow("empty user") << "onscreenmessage.fontsize" << "16" << "" << "16";
    QTest::newRow("default user") << "onscreenmessage.fontsize" << "16" << "default" << "16";
    QTest::newRow("user too large") << "onscreenmessage.fontsize" << "16" << "300" << "16";
    QTest::newRow("user not a number") << "onscreenmessage.fontsize" << "16" << "big" << "16";
    QTest::newRow("both out of range") << "onscreenmessage.fontsize" << "4" << "300" << "16";
    QTest::newRow("range ends are valid") << "onscreenmessage.line_margin" << "1" << "16" << "16";
    QTest::newRow("zero timeout") << "onscreenmessage.clear_timeout_seconds" << "3" << "0" << "3";
    // With no application value to fall back on, the rejected 250 leads straight to the built-in
    // 3.
    QTest::newRow("no app key") << "programdock.timeout" << none << "250" << "3";
    QTest::newRow("blanks around a number") << "programdock.timeout" << none << " 7 " << "7";
    // "default" must not read as 0 and switch forced stereo off.
    QTest::newRow("stereo default") << "audio.force_stereo_channels" << "1" << "default" << "1";
    QTest::newRow("stereo off") << "audio.force_stereo_channels" << "1" << "0" << "0";
    QTest::newRow("flag out of range") << "hwaccel.enable" << "0" << "2" << "0";
    QTest::newRow("nothing anywhere") << "auto_start_play" << none << none << "1";
    QTest::newRow("text setting") << "shortcut.quit_program" << "q" << "default" << "q";
    QTest::newRow("text setting, user") << "shortcut.quit_program" << "q" << "Ctrl+Q" << "Ctrl+Q";
    QTest::newRow("unknown, unset") << "no.such.key" << none << none << "";
    // Channel lists: hours apart by default; a minute, the old default, is
    // too often now, two hours still fine.
    QTest::newRow("iptv interval unset") << "iptv.check_interval_seconds" << none << none << "21600";
    QTest::newRow("iptv interval of the old default") << "iptv.check_interval_seconds" << "21600" << "60" << "21600";
    QTest::newRow("iptv interval of two hours") << "iptv.check_interval_seconds" << "21600" << "7200" << "7200";
    // A week is 7 * 24 * 3600 = 604800 seconds, so this value is one second over.
    QTest::newRow("iptv interval over a week") << "iptv.check_interval_seconds" << "21600" << "604801" << "21600";
    // The picture output takes one of its words, in any case.
    QTest::newRow("output unset") << "video.output" << none << none << "auto";
    // The word is matched without regard to case and returned in lower case, so callers compare
    // against one spelling only.
    QTest::newRow("output raster") << "video.output" << "auto" << "Raster" << "raster";
    QTest::newRow("output not a choice") << "video.output" << "opengl" << "vulkan" << "opengl";
}

void ConfigFileTest::effectiveValue()
{
    QFETCH(QString, key);
    QFETCH(QString, app);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    const QString dir = m_dir.filePath("effective");
    QVERIFY(writeFile(dir + "/app.conf", app.isNull() ? QByteArray() : (key + "=" + app + "\n").toUtf8()));
    QVERIFY(writeFile(dir + "/user.conf", user.isNull() ? QByteArray() : (key + "=" + user + "\n").toUtf8()));
    ConfigFile store({dir + "/app.conf", dir + "/user.conf", dir});
    QCOMPARE(store.effectiveValue(key), expected);
    // Text settings take part too: toInt() of "q" or of an empty string is 0, so effectiveInt()
    // has to give 0 for them.
    QCOMPARE(store.effectiveInt(key), expected.toInt());
    // A lookup adds no empty entry that the next save would write.
    QCOMPARE(store.keys("user").size(), user.isNull() ? 0 : 1);
}

void ConfigFileTest::saveRoundTripsAndSignals()
{
    const QString dir = m_dir.filePath("roundtrip");
    ConfigFile store({dir + "/app.conf", dir + "/etc/user.conf", dir});
    QSignalSpy changed(&store, &ConfigFile::userConfigChanged);

    // Values that a careless writer or reader would damage: later = signs, characters outside
    // ASCII, a line longer than 1024 bytes with a character across that border, and an empty value
    // that must stay listed.
    const Table values = {{"stream", "http://h/live?a=1&b=2"},
                          {"theme", "psblack"},
                          {"name", QString::fromUtf8("Ünïcödé 频道")},
                          {"long", longCharacterValue()},
                          {"empty", ""}};
    for (auto it = values.begin(); it != values.end(); ++it)
        store["user." + it.key()] = it.value();
    QVERIFY(store.updateUserConfigFile());
    // One signal for the save as a whole; the five assignments before it give none.
    QCOMPARE(changed.count(), 1);

    // A second store reading the same files sees the same values.
    ConfigFile reread({dir + "/app.conf", dir + "/etc/user.conf", dir});
    QStringList keys = reread.keys("user");
    keys.sort();
    QStringList expectedKeys = values.keys();
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);
    for (auto it = values.begin(); it != values.end(); ++it)
        QCOMPARE(reread.value("user." + it.key()), it.value());
    // No leftovers beside the file.
    QCOMPARE(QDir(dir + "/etc").entryList(QDir::Files), QStringList{"user.conf"});
}

// Each CR or LF becomes one blank, so CR LF leaves two. A CR at the end of a value matters as
// well: followed by the line feed of its entry it would be read as a CR LF line ending and vanish
// from the value.
void ConfigFileTest::lineBreaksAreWrittenAsBlanks_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("storedKey");
    QTest::addColumn<QString>("storedValue");
    // What follows a break would otherwise be read as an entry of its own.
    QTest::newRow("LF in a value") << "name" << "one\nmode=2" << "name" << "one mode=2";
    QTest::newRow("CR LF in a value") << "name" << "one\r\nmode=2" << "name" << "one  mode=2";
    QTest::newRow("CR ending a value") << "name" << "one\r" << "name" << "one ";
    QTest::newRow("LF in a key") << "a\nmode" << "2" << "a mode" << "2";
}

void ConfigFileTest::lineBreaksAreWrittenAsBlanks()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, storedKey);
    QFETCH(QString, storedValue);
    const QString path = m_dir.filePath("breaks.txt");
    // Every row must log this warning, or the test fails. The second entry, "after", shows that
    // the neighbouring line is untouched by the replacement.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("line break in the (key|value) of"));
    QVERIFY(ConfigFile::saveHashToConfigFile(path, {{key, value}, {"after", "1"}}));
    QCOMPARE(loadFile(path), (Table{{storedKey, storedValue}, {"after", "1"}}));
}

void ConfigFileTest::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("read-only folder") << "readonly";
    QTest::newRow("disk full while writing") << "full";
}

// A save that fails must report it, send no signal, leave the old file byte for byte and put
// nothing beside it. Both ways of failing meet again at the same checks, and a last save under
// normal conditions has to succeed with the values still in memory.
void ConfigFileTest::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, failure);
    const QString dir = m_dir.filePath("failing-" + failure);
    const QString userFile = dir + "/etc/user.conf";
    const QByteArray old = "theme=flatwhite\naudio.initial_volume=30\n";
    QVERIFY(writeFile(userFile, old));

    ConfigFile store({dir + "/app.conf", userFile, dir});
    QSignalSpy changed(&store, &ConfigFile::userConfigChanged);
    store["user.theme"] = "bf";
    // Enough to pass any small size limit.
    store["user.big"] = QString(64 * 1024, 'z');

    // Starts as true so that only a save that reports failure can pass the check further down.
    bool saved = true;
    if (failure == "readonly") {
        // Only the folder loses its write permission, while user.conf itself stays writable.
        // Overwriting the file in place would therefore succeed and be caught by the check on
        // saved. The superuser is not bound by permission bits, hence the object below, which
        // lasts to the end of this block.
        QVERIFY(QFile::setPermissions(dir + "/etc", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        ObeyFilePermissions asUser;
        QVERIFY(asUser.ok());
        saved = store.updateUserConfigFile();
    } else {
        // A file size limit makes the write fail part-way, like a full disk.
        rlimit saved_limit{};
        getrlimit(RLIMIT_FSIZE, &saved_limit);
        rlimit limit = saved_limit;
        // Only the soft limit is lowered; with the hard limit unchanged the process may raise it
        // again afterwards. The 64 KiB value is far beyond 4096 bytes, so the write stops
        // part-way.
        limit.rlim_cur = 4096;
        // Crossing the limit raises SIGXFSZ, whose default action ends the process. Ignored, the
        // signal leaves the write to fail with an error the store can report. Limit and handler
        // hold for the whole process, so both are put back before any check can return.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        saved = store.updateUserConfigFile();
        setrlimit(RLIMIT_FSIZE, &saved_limit);
        std::signal(SIGXFSZ, oldHandler);
    }
    // Writable again for the save at the end of this test and for the removal of the temporary
    // folder.
    QFile::setPermissions(dir + "/etc", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ExeOwner);

    QVERIFY(!saved);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(readFile(userFile), old);
    QCOMPARE(QDir(dir + "/etc").entryList(QDir::Files), QStringList{"user.conf"});
    // The values stay in memory, and the next save that can write keeps them.
    QCOMPARE(store.value("user.theme"), QString("bf"));
    QVERIFY(store.updateUserConfigFile());
    QCOMPARE(loadFile(userFile).value("theme"), QString("bf"));
}

// Four threads look up and insert keys while this one assigns and saves: 300 assignments with a
// save after each tenth, 30 in all. The counter is set before the threads start, so a reader
// finding no number there has seen a broken state.
void ConfigFileTest::lookupsFromThreadsWhileSaving()
{
    const QString dir = m_dir.filePath("threads");
    QVERIFY(writeFile(dir + "/app.conf", "audio.initial_volume=100\n"));
    ConfigFile store({dir + "/app.conf", dir + "/etc/user.conf", dir});
    store["user.counter"] = "0";
    // Thousands of saved records would flood the log.
    QLoggingCategory::setFilterRules("zentavo.config.debug=false");

    QAtomicInt stop(0);
    QAtomicInt badReads(0);
    QAtomicInt reads(0);
    QList<QThread*> readers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // thread runs. Everything else is shared by reference, so the threads must have ended
        // before this function returns.
        readers << QThread::create([&, t] {
            int i = 0;
            while (!stop.loadAcquire()) {
                bool ok = false;
                store.value("user.counter").toInt(&ok);
                if (!ok || store.value("app.audio.initial_volume") != "100")
                    badReads.ref();
                // Lookups of keys never set insert them, from this thread.
                store.value(QStringLiteral("user.reader%1.key%2").arg(t).arg(i++ % 50));
                store.keys("user");
                reads.ref();
            }
        });
        readers.last()->start();
    }
    for (int i = 1; i <= 300; ++i) {
        store["user.counter"] = QString::number(i);
        if (i % 10 == 0)
            QVERIFY(store.updateUserConfigFile());
    }
    stop.storeRelease(1);
    // Waiting first matters twice: a running QThread must not be deleted, and the final counts and
    // sizes below are stable only when nothing inserts keys any more.
    for (QThread* reader : readers) {
        QVERIFY(reader->wait(10000));
        delete reader;
    }

    QCOMPARE(badReads.loadAcquire(), 0);
    // Without this, readers that did no work at all would also pass with zero bad reads.
    QVERIFY(reads.loadAcquire() > 0);
    QVERIFY(store.updateUserConfigFile());
    const Table saved = loadFile(store.userConfigFilePath());
    QCOMPARE(saved.value("counter"), QString("300"));
    // Each reader cycles through 50 names, so up to 200 keys come from the threads besides the
    // counter. All that are in memory must have reached the file.
    QCOMPARE(saved.size(), store.keys("user").size());
    QLoggingCategory::setFilterRules(QString());
}

// Two players with the one user.conf: each save keeps what the other
// saved, and a reset in one is not undone by the other.
void ConfigFileTest::twoStoresKeepEachOthersChanges()
{
    const QString dir = m_dir.filePath("two");
    const QString userFile = dir + "/etc/user.conf";
    QVERIFY(writeFile(userFile, "theme=bf\nlanguage=German\n"));
    ConfigFile first({dir + "/app.conf", userFile, dir});
    ConfigFile second({dir + "/app.conf", userFile, dir});

    first["user.theme"] = "flatwhite";
    QVERIFY(first.updateUserConfigFile());
    second["user.audio.initial_volume"] = "30";
    second["user.language"] = "";
    QVERIFY(second.updateUserConfigFile());
    // The second store still held theme=bf from its start but had not changed it, so its save
    // keeps the flatwhite now on disk. The language set to empty counts as a change and is written
    // as an empty entry, not dropped. Extra parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    QCOMPARE(loadFile(userFile), (Table{{"theme", "flatwhite"}, {"language", ""}, {"audio.initial_volume", "30"}}));
    // Each sees the other's change once it saves.
    QCOMPARE(second.value("user.theme"), QString("flatwhite"));
    first["user.programdock.timeout"] = "9";
    QVERIFY(first.updateUserConfigFile());
    QCOMPARE(first.value("user.audio.initial_volume"), QString("30"));
    QCOMPARE(first.value("user.language"), QString());

    // A reset empties the file; the other player's next save adds only
    // what it changed.
    first.clearUserConfig();
    QVERIFY(first.updateUserConfigFile());
    QCOMPARE(loadFile(userFile), Table());
    second["user.theme"] = "gray";
    QVERIFY(second.updateUserConfigFile());
    // (Keys it has looked up may stay listed empty, which sets nothing.)
    Table values = loadFile(userFile);
    // Drops the empty entries before comparing; erase returns the next position, so the loop steps
    // forward itself only for entries it keeps.
    for (auto it = values.begin(); it != values.end();)
        it = it.value().isEmpty() ? values.erase(it) : std::next(it);
    QCOMPARE(values, (Table{{"theme", "gray"}}));
    QCOMPARE(second.value("user.audio.initial_volume"), QString());
    // Hidden files are listed too, so a helper file with a leading dot would also be noticed.
    QCOMPARE(QDir(dir + "/etc").entryList(QDir::Files | QDir::Hidden), QStringList{"user.conf"});
}

// A value for this run only: in force, never written, and ended by the
// user's own choice.
void ConfigFileTest::runOverrideIsNeverSaved()
{
    const QString dir = m_dir.filePath("override");
    const QString userFile = dir + "/etc/user.conf";
    QVERIFY(writeFile(userFile, "hwaccel.enable=1\n"));
    ConfigFile store({dir + "/app.conf", userFile, dir});
    store.setRunOverride("user.hwaccel.enable", "0");
    QCOMPARE(store.value("user.hwaccel.enable"), QString("0"));
    QVERIFY(!store.effectiveFlag("hwaccel.enable"));
    store["user.theme"] = "bf";
    QVERIFY(store.updateUserConfigFile());
    // The save writes the 1 that the override was covering, together with the new theme, and the
    // override stays in force after it.
    QCOMPARE(loadFile(userFile), (Table{{"hwaccel.enable", "1"}, {"theme", "bf"}}));
    QVERIFY(!store.effectiveFlag("hwaccel.enable"));
    // The assigned 1 equals what the user table already holds, yet it must end the override. An
    // assignment skipped because the value is unchanged would leave the 0 in force.
    store["user.hwaccel.enable"] = "1";
    QVERIFY(store.effectiveFlag("hwaccel.enable"));
    store.setRunOverride("user.hwaccel.enable", "0");
    // A null string takes the override away, and the user's own 1 shows through again.
    store.setRunOverride("user.hwaccel.enable", QString());
    QVERIFY(store.effectiveFlag("hwaccel.enable"));
}

// Runs with a QCoreApplication only, so no display is needed. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ConfigFileTest)
#include "tst_configfile.moc"
