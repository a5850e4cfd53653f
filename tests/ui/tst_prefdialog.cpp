/*
 * Drives the preferences dialog through its own widgets and checks what reaches the settings in
 * memory, the user's file, the player and the main window. The tests share one Application and its
 * ConfigFile, so resetSettings() runs around each of them. The usual path is to put a "user."
 * value in memory, build a PrefDialog that reads it, work a control, and compare config().value()
 * and userFile() with what is expected. Tests of live effects first play a generated clip in a
 * MainWindow and count reopened streams in the log. A modal window blocks the click that opens it,
 * so its answer is armed beforehand with whenModalShows().
 */
#include "application.h"
#include "coreplayer.h"
#include "epgupdater.h"
#include "iptvlistupdater.h"
#include "loopbackhttpserver.h"
#include "mainwindow.h"
#include "prefdialog.h"
#include "programlist.h"
#include "sinkrecorder.h"
#include "testenvironment.h"
#include "testmain.h"
#include "testmedia.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>

namespace {

// Goes through Application::instance() at each call, so the application object must exist first.
// Assigning to config()["user.…"] changes the value in memory; the tests call
// updateUserConfigFile() when the file has to hold it as well.
ConfigFile& config()
{
    return Application::instance()->config();
}

// Clears the values in memory first and then writes the file from them. In the other order the
// file would still hold the last test's values.
void resetSettings()
{
    config().clearUserConfig();
    config().updateUserConfigFile();
}

// A file that can't be opened reads as empty, so comparing with an empty QByteArray accepts a
// missing file as well as one without content.
QByteArray userFile()
{
    QFile file(config().userConfigFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the path of a generated Matroska clip with a test picture and a 440 Hz tone, or an empty
// string after a warning when it could not be made. The tone's pitch is what the audio test looks
// for again at the end of its recording.
QString clip(const QString& name, double seconds)
{
    QString error;
    // The sound has six channels, so that forcing stereo makes a difference to it. A key frame
    // comes at least every 10 frames, which lets a decoder that is reopened in the middle of the
    // clip soon find a frame to start from.
    const QString path = TestMedia::make(
        name, TestMedia::testPicture(320, 240, 25, seconds) + TestMedia::sineTone(440, 48000, seconds)
                  + QStringList{"-c:v", "libx264", "-g", "10", "-c:a", "aac", "-ac", "6"},
        &error);
    if (path.isEmpty())
        qWarning() << error;
    return path;
}

// Counts the debug lines that contain a text (the engine's reopen logs).
struct DebugLineCounter {
    // Text, count and previous handler are set under the lock that handler() takes first. A
    // message from another thread that arrives right after the installation waits until s_previous
    // is filled in, and so never calls a null pointer.
    explicit DebugLineCounter(const QString& text)
    {
        QMutexLocker lock(&mutex());
        s_text = text;
        s_count = 0;
        s_previous = qInstallMessageHandler(&DebugLineCounter::handler);
    }
    // Puts back the handler that was in force at construction. Because the state is static, two
    // counters must not live at the same time: the second would take over the text and the count
    // of the first.
    ~DebugLineCounter() { qInstallMessageHandler(s_previous); }
    int count() const
    {
        QMutexLocker lock(&mutex());
        return s_count;
    }

private:
    // A function-local static is created on first use, and the language makes that creation
    // thread-safe, so the first lock may come from whichever thread logs first.
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    // Qt may call this from the thread that logs, such as a decoding one, hence the lock around
    // the text and the count. The match is a plain substring test on messages of any type, so the
    // searched text must be specific enough not to occur in other lines.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&mutex());
            if (message.contains(s_text))
                ++s_count;
        }
        // Forwarded after the lock is released, so the previous handler never runs while the mutex
        // is held. Debug lines are dropped here, which keeps them out of the test's output while a
        // counter lives; warnings and worse still get through.
        if (type != QtDebugMsg)
            s_previous(type, context, message);
    }
    // Qt takes a plain function pointer as message handler, with no room for an object, so the
    // state has to be static.
    static inline QString s_text;
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Runs action on the next window of type T that shows up (a modal one,
// whose event loop the caller is then in).
template <typename T>
void whenModalShows(std::function<void(T*)> action)
{
    // Without a parent, since it has to outlive this call; it deletes itself once the window is
    // found.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<T*>(widget);
            if (window && window->isVisible() && window->isModal()) {
                // Stopped before the action runs: the action may spin an event loop itself, and a
                // timer still running would then call it a second time on the same window. The
                // deletion is deferred because this code is running from the timer's own signal.
                poll->stop();
                poll->deleteLater();
                action(window);
                return;
            }
        }
    });
    poll->start();
}

// Picks the item with the text, the way a user does: keys on the closed box.
void chooseItem(QComboBox* box, const QString& text)
{
    const int target = box->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    box->setFocus();
    while (box->currentIndex() != target) {
        const int before = box->currentIndex();
        QTest::keyClick(box, before < target ? Qt::Key_Down : Qt::Key_Up);
        // A key press that moves nothing, for instance on a disabled box, would otherwise keep the
        // loop going for ever.
        QVERIFY(box->currentIndex() != before);
    }
}

// Returns the names of the channels in the IPTV group from top to bottom, at whatever depth they
// stand. A row with children counts as a folder: it is walked into and its own name is left out.
// An empty group gives an empty list.
QStringList iptvNames(ProgramList* list)
{
    QStringList names;
    const QModelIndex group = list->groupIndex(ProgramListModel::Iptv);
    // A std::function and not auto, because the lambda calls itself through its captured name.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < list->model()->rowCount(parent); ++row) {
            const QModelIndex index = list->model()->index(row, 0, parent);
            if (list->model()->rowCount(index) > 0)
                walk(index);
            else
                names << index.data().toString();
        }
    };
    walk(group);
    return names;
}

// Replaces what the file held, as WriteOnly truncates it. True means that the whole text was
// accepted; the file is flushed and closed when the QFile goes out of scope on return.
bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the test of the same name, which then runs once for each row.
class PrefDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row, so a row starts from the shipped values whatever
    // the row before it stored. cleanup() does the same afterwards, also when a test ended early
    // on a failed check.
    void init() { resetSettings(); }
    void cleanup() { resetSettings(); }

    void openingWritesNothing();
    void tabsAndStaticTexts();
    void showsTheValueInForce_data();
    void showsTheValueInForce();
    void controlWritesItsKey_data();
    void controlWritesItsKey();
    void settingAValueItHoldsWritesNothing();
    void audioConversionReopensOnceWhileSoundContinues();
    void hardwareDecodingSwitchReopensTheVideoOnce();
    void shortcutRowsFollowTheDispatcher();
    void unavailableFeaturesSaySoAndKeepTheirKeys();
    void recordedShortcutFiresInTheMainWindow();
    void shortcutBoundElsewhereIsRefused();
    void resetShortcutsRefreshesTheEditors();
    void skinAndLanguageSwitchAtOnce();
    void resetToDefaultAsksFirst();
    void screenshotFolderChooser();
    void screenshotFolderShownIsTheOneUsed_data();
    void screenshotFolderShownIsTheOneUsed();
    void subtitleCharacterSetIsChosen();
    void iptvTabEditsItsKeys();
    void iptvListsFollowTheServer();
    void preferencesButtonOpensTheDialog();
};

// Guards against controls that save while they are being filled. The spy is set up before the
// dialog is built, and the dialog is destroyed before the count is read, so building, showing and
// closing are all covered.
void PrefDialogTest::openingWritesNothing()
{
    const QByteArray before = userFile();
    QSignalSpy saved(&config(), &ConfigFile::userConfigChanged);
    {
        PrefDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    QCOMPARE(saved.count(), 0);
    QCOMPARE(userFile(), before);
    // Nothing that a later save would write either: no shortcut, no device.
    config().updateUserConfigFile();
    // The forced save above writes out what is in memory. A line such as "key=" carries no value
    // and is accepted; a line that goes on after the "=" shows that the dialog stored something
    // while opening.
    for (const QString& line : QString::fromUtf8(userFile()).split('\n', Qt::SkipEmptyParts))
        QVERIFY2(line.endsWith('='), qPrintable(line));
}

// Pins the tab order, the fixed size and the read-only pages. Equal minimum and maximum sizes are
// what keep the user from resizing the window.
void PrefDialogTest::tabsAndStaticTexts()
{
    PrefDialog dialog;
    auto* tabs = dialog.findChild<QTabWidget*>("tabWidget");
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    QCOMPARE(titles, QStringList({"Settings", "Advance", "IPTV", "OSD", "Audio", "Video", "Renderer", "Subtitle",
                                  "Shortcuts", "License", "About"}));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(dialog.size(), QSize(901, 456));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());

    const QString about = dialog.findChild<QTextEdit*>("textEditAbout")->toPlainText();
    QVERIFY2(about.contains("Homepage: " + config().value("app.homepage")), qPrintable(about));
    // A literal, so it has to be changed together with the version the application reports.
    QVERIFY(about.contains("Version: 1.7.6"));
    // The limits the lists keep (tst_programlistfiles shows them kept).
    for (const char* limit : {"Favorites and channels: no limit", "History: the latest 129 entries",
                              "Local files: the latest 65 entries", "Disk images: the latest 65 entries"})
        QVERIFY2(about.contains(limit), qPrintable(about));
    // No build_version.txt beside this test program: no build lines.
    QVERIFY(!about.contains("Build:"));
    const QString licence = dialog.findChild<QTextEdit*>("textEditLicense")->toPlainText();
    QVERIFY2(licence.startsWith("LICENSE:\nMIT License"), qPrintable(licence.left(80)));
    QVERIFY(!dialog.findChild<QLabel*>("labelLogo")->pixmap(Qt::ReturnByValue).isNull());

    // H.264 has decoders named other than the codec (libopenh264, ...) in
    // some builds; the shipped FFmpeg at least lists audio and video ones.
    QVERIFY(dialog.findChild<QListWidget*>("listWidgetVideoCodecs")->count() > 0);
    // The two lists are filled from the decoders that the linked FFmpeg offers, so their length
    // depends on the build; the test asks for at least one entry and for no particular name.
    QVERIFY(dialog.findChild<QListWidget*>("listWidgetAudioCodecs")->count() > 0);
    for (QListWidget* list : {dialog.findChild<QListWidget*>("listWidgetVideoCodecs")}) {
        for (int i = 0; i < list->count(); ++i)
            QVERIFY2(list->item(i)->text().startsWith("[ "), qPrintable(list->item(i)->text()));
    }
    // Without a main window the renderer rows have empty values.
    auto* renderer = dialog.findChild<QListWidget*>("listWidgetRendererInfo");
    QCOMPARE(renderer->count(), 4);
    QCOMPARE(renderer->item(0)->text(), QString("vendor: "));
}

// Each row puts one value in the user's settings and names what the control must show. A value
// outside the range is not moved to the nearest limit but dropped for the default: 121 seconds for
// clearing the screen text shows 3, not 120, while 120 itself is still accepted. Zero counts as a
// value where the range includes it, as for the x position and the channel banner.
void PrefDialogTest::showsTheValueInForce_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("shown");
    // Shipped: clear 3, status 8, x 12, y 26, font 16, margin 1.
    QTest::newRow("clear 0") << "spinBoxOSDClearTimeoutSeconds" << "onscreenmessage.clear_timeout_seconds" << "0" << 3;
    QTest::newRow("clear 121") << "spinBoxOSDClearTimeoutSeconds" << "onscreenmessage.clear_timeout_seconds" << "121" << 3;
    QTest::newRow("clear 120") << "spinBoxOSDClearTimeoutSeconds" << "onscreenmessage.clear_timeout_seconds" << "120" << 120;
    QTest::newRow("status default") << "spinBoxOSDStatusClearTimeoutSeconds" << "onscreenmessage.status_timeout_seconds" << "default" << 8;
    QTest::newRow("status 3600") << "spinBoxOSDStatusClearTimeoutSeconds" << "onscreenmessage.status_timeout_seconds" << "3600" << 3600;
    QTest::newRow("x 201") << "spinBoxOSDLeftX" << "onscreenmessage.xleft" << "201" << 12;
    QTest::newRow("x 0") << "spinBoxOSDLeftX" << "onscreenmessage.xleft" << "0" << 0;
    QTest::newRow("y empty") << "spinBoxOSDTopY" << "onscreenmessage.ytop" << "" << 26;
    QTest::newRow("font 7") << "spinBoxOSDFontSize" << "onscreenmessage.fontsize" << "7" << 16;
    QTest::newRow("font 256") << "spinBoxOSDFontSize" << "onscreenmessage.fontsize" << "256" << 256;
    QTest::newRow("margin 17") << "spinBoxOSDLineMargin" << "onscreenmessage.line_margin" << "17" << 1;
    QTest::newRow("banner default") << "spinBoxOSDChannelBannerSeconds" << "onscreenmessage.channel_banner_seconds" << "" << 4;
    QTest::newRow("banner 0") << "spinBoxOSDChannelBannerSeconds" << "onscreenmessage.channel_banner_seconds" << "0" << 0;
    QTest::newRow("banner 61") << "spinBoxOSDChannelBannerSeconds" << "onscreenmessage.channel_banner_seconds" << "61" << 4;
    QTest::newRow("dock 250") << "spinBoxProgramDockTimeout" << "programdock.timeout" << "250" << 3;
    QTest::newRow("bar 0") << "spinBoxControlWidgetAutoHideTimeout" << "control_widget.show_timeout_seconds" << "0" << 3;
    QTest::newRow("bar 900") << "spinBoxControlWidgetAutoHideTimeout" << "control_widget.show_timeout_seconds" << "900" << 900;
    // The interval is kept in seconds and shown in minutes; the old
    // default of 60 s is below the range now.
    QTest::newRow("iptv interval 60 s") << "spinBoxIPTVCheckInterval" << "iptv.check_interval_seconds" << "60" << 360;
    QTest::newRow("iptv interval 7200 s") << "spinBoxIPTVCheckInterval" << "iptv.check_interval_seconds" << "7200" << 120;
    QTest::newRow("volume default") << "horizontalSliderInitialVolume" << "audio.initial_volume" << "default" << 100;
    QTest::newRow("volume 30") << "horizontalSliderInitialVolume" << "audio.initial_volume" << "30" << 30;
    // Check boxes: 1 checked, 0 not.
    QTest::newRow("osd default") << "checkBoxEnableOSD" << "onscreenmessage.enable" << "default" << 1;
    QTest::newRow("osd 0") << "checkBoxEnableOSD" << "onscreenmessage.enable" << "0" << 0;
    QTest::newRow("stereo default") << "checkBoxAudioForceStereoChannels" << "audio.force_stereo_channels" << "default" << 1;
    QTest::newRow("stereo 0") << "checkBoxAudioForceStereoChannels" << "audio.force_stereo_channels" << "0" << 0;
    QTest::newRow("hwaccel unset") << "checkBoxEnableHwAccel" << "hwaccel.enable" << "" << 0;
    QTest::newRow("hwaccel 1") << "checkBoxEnableHwAccel" << "hwaccel.enable" << "1" << 1;
    QTest::newRow("play last unset") << "checkBoxEnableAutoPlayLast" << "auto_start_play" << "" << 1;
    QTest::newRow("dock show 1") << "checkBoxEnableProgramDockAutoShow" << "program_dock.auto_show" << "1" << 1;
}

// One test body for three kinds of control, told apart by a cast at run time. For a check box the
// expected number is read as a truth value.
void PrefDialogTest::showsTheValueInForce()
{
    QFETCH(QString, widget);
    QFETCH(QString, key);
    QFETCH(QString, user);
    QFETCH(int, shown);
    // Stored in memory before the dialog is built, because the dialog takes its values from there
    // as it is constructed.
    config()["user." + key] = user;
    PrefDialog dialog;
    QWidget* control = dialog.findChild<QWidget*>(widget);
    QVERIFY(control);
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        QCOMPARE(spin->value(), shown);
    else if (auto* slider = qobject_cast<QSlider*>(control))
        QCOMPARE(slider->value(), shown);
    else
        QCOMPARE(qobject_cast<QCheckBox*>(control)->isChecked(), shown != 0);
    // Shown, not written.
    QCOMPARE(config().value("user." + key), user);
}

// Here a value beyond the limits is clamped, since it goes through the control itself: 500 seconds
// becomes 120, and 7 as the font size becomes 8. That differs from a stored value out of range,
// which falls back to the default.
void PrefDialogTest::controlWritesItsKey_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<int>("value"); // check boxes: 1 checked, 0 not
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::newRow("osd off") << "checkBoxEnableOSD" << 0 << "onscreenmessage.enable" << "0";
    QTest::newRow("clear 10") << "spinBoxOSDClearTimeoutSeconds" << 10 << "onscreenmessage.clear_timeout_seconds" << "10";
    QTest::newRow("clear 500 -> 120") << "spinBoxOSDClearTimeoutSeconds" << 500 << "onscreenmessage.clear_timeout_seconds" << "120";
    QTest::newRow("status 0 -> 1") << "spinBoxOSDStatusClearTimeoutSeconds" << 0 << "onscreenmessage.status_timeout_seconds" << "1";
    QTest::newRow("x 40") << "spinBoxOSDLeftX" << 40 << "onscreenmessage.xleft" << "40";
    QTest::newRow("y 300 -> 200") << "spinBoxOSDTopY" << 300 << "onscreenmessage.ytop" << "200";
    QTest::newRow("font 7 -> 8") << "spinBoxOSDFontSize" << 7 << "onscreenmessage.fontsize" << "8";
    QTest::newRow("margin 4") << "spinBoxOSDLineMargin" << 4 << "onscreenmessage.line_margin" << "4";
    QTest::newRow("dock 250 -> 100") << "spinBoxProgramDockTimeout" << 250 << "programdock.timeout" << "100";
    QTest::newRow("bar 0 -> 1") << "spinBoxControlWidgetAutoHideTimeout" << 0 << "control_widget.show_timeout_seconds" << "1";
    QTest::newRow("dock auto show") << "checkBoxEnableProgramDockAutoShow" << 1 << "program_dock.auto_show" << "1";
    QTest::newRow("play last off") << "checkBoxEnableAutoPlayLast" << 0 << "auto_start_play" << "0";
    QTest::newRow("volume 40") << "horizontalSliderInitialVolume" << 40 << "audio.initial_volume" << "40";
    QTest::newRow("iptv on") << "checkBoxEnableIPTVAutoDownload" << 1 << "iptv.auto_download" << "1";
    // The box counts minutes and the key seconds. 3 minutes is raised to the lowest 5, stored as 5
    // × 60 = 300; 90 minutes gives 5400; 20000 minutes is cut to a week, 7 × 24 × 60 = 10080
    // minutes or 604800 seconds.
    QTest::newRow("iptv 3 min -> 5") << "spinBoxIPTVCheckInterval" << 3 << "iptv.check_interval_seconds" << "300";
    QTest::newRow("iptv 90 min") << "spinBoxIPTVCheckInterval" << 90 << "iptv.check_interval_seconds" << "5400";
    QTest::newRow("iptv 20000 min -> a week") << "spinBoxIPTVCheckInterval" << 20000 << "iptv.check_interval_seconds"
                                              << "604800";
}

// A change must lead to exactly one save: none would lose it, and several would mean that the
// control's signals trigger each other. The spy starts after the dialog is built, so it sees just
// the change made here.
void PrefDialogTest::controlWritesItsKey()
{
    QFETCH(QString, widget);
    QFETCH(int, value);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    PrefDialog dialog;
    QSignalSpy saved(&config(), &ConfigFile::userConfigChanged);
    QWidget* control = dialog.findChild<QWidget*>(widget);
    QVERIFY(control);
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setValue(value);
    else if (auto* slider = qobject_cast<QSlider*>(control))
        slider->setValue(value);
    else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        // From the state opposite to the wanted one, by the space bar.
        if (box->isChecked() == (value != 0))
            QTest::keyClick(box, Qt::Key_Space);
        saved.clear();
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(box->isChecked(), value != 0);
    }
    QCOMPARE(config().value("user." + key), stored);
    QCOMPARE(saved.count(), 1);
    // Saved to the file, not only in memory.
    QVERIFY(userFile().contains((key + "=" + stored + "\n").toUtf8()));
}

// Setting a control to the value it already holds must cause no save, as that would rewrite the
// user's file for nothing.
void PrefDialogTest::settingAValueItHoldsWritesNothing()
{
    config()["user.onscreenmessage.fontsize"] = "20";
    PrefDialog dialog;
    QSignalSpy saved(&config(), &ConfigFile::userConfigChanged);
    auto* font = dialog.findChild<QSpinBox*>("spinBoxOSDFontSize");
    font->setValue(20);
    QCOMPARE(saved.count(), 0);
    // Neither does choosing the hardware device already in force.
    auto* devices = dialog.findChild<QComboBox*>("comboBoxHWAccelDevices");
    QCOMPARE(devices->currentText(), QString("vdpau"));
    // Each device once, in the shipped order.
    QCOMPARE(devices->count(), config().value("app.hwaccel.preferred_device.linux").split(',').size());
    // chooseItem() selects what lies between as well, so a single save also relies on "vaapi"
    // standing right beside "vdpau" in the list.
    chooseItem(devices, "vaapi");
    QCOMPARE(config().value("user.hwaccel.preferred_device"), QString("vaapi"));
    QCOMPARE(saved.count(), 1);
}

// Plays a clip, records what reaches the sound output and changes two audio settings meanwhile.
// Each change must close the audio stream exactly once, and the tone must come back soon and at
// the same pitch. The clip's 12 seconds have to cover the start, both changes and both waits, or
// the end of the clip would look like a lost sound.
void PrefDialogTest::audioConversionReopensOnceWhileSoundContinues()
{
    QString why;
    ZENTAVO_REQUIRE(SinkRecorder::available(&why), why);
    const QString path = clip("pref-audio.mkv", 12);
    QVERIFY(!path.isEmpty());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.stopStartPlay("pref-audio", path);
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentPosition() >= 1, 8000);
    // 2 stands for forced stereo, the default. Once the box is unchecked the value turns to 0,
    // with no channel count forced any more.
    QCOMPARE(window.player()->audioPreferredChannels(), 2);

    SinkRecorder recorder;
    QVERIFY2(recorder.start(&why), qPrintable(why));
    // Declared after the window and so destroyed before it: the dialog must not outlive the window
    // whose control bar it was given.
    PrefDialog dialog(window.controlWidget());
    dialog.show();
    // The audio stream is #1.
    DebugLineCounter reopens("closing stream # 1");
    auto* stereo = dialog.findChild<QCheckBox*>("checkBoxAudioForceStereoChannels");
    QVERIFY(stereo->isChecked());
    QTest::keyClick(stereo, Qt::Key_Space);
    QCOMPARE(config().value("user.audio.force_stereo_channels"), QString("0"));
    QTRY_COMPARE_WITH_TIMEOUT(reopens.count(), 1, 10000);
    // The window passed the new setting on before the reopening.
    QCOMPARE(window.player()->audioPreferredChannels(), 0);
    // Leaves a stretch of sound after the reopening. With the same wait after the second one the
    // recording lasts at least 3 seconds, which is why more than 2.5 audible seconds can be asked
    // for below.
    QTest::qWait(1500);

    auto* rate = dialog.findChild<QCheckBox*>("checkBoxAudioConvertAudioSampleRate");
    QTest::keyClick(rate, Qt::Key_Space);
    QCOMPARE(config().value("user.audio.sample_rate_convert_enable"), QString("1"));
    QTRY_COMPARE_WITH_TIMEOUT(reopens.count(), 2, 10000);
    QTest::qWait(1500);
    // Compared again after the wait, so that a second, late reopening for the same change would be
    // caught.
    QCOMPARE(reopens.count(), 2);
    const Recording sound = recorder.stop();
    QVERIFY(sound.frames() > 0);
    // The tone goes on through both reopenings.
    QVERIFY2(sound.audibleSeconds() > 2.5, qPrintable(QString::number(sound.audibleSeconds())));
    // A reopening costs a short break, not the sound.
    QVERIFY2(sound.longestGap() < 0.5, qPrintable(QString::number(sound.longestGap())));
    qInfo("longest break in the sound: %.3f s", sound.longestGap());
    // And the tone is the same tone after the last one.
    const double seconds = double(sound.frames()) / sound.sampleRate;
    // Measures the pitch near the end, after both reopenings: with 3.4 seconds recorded, from 2.4
    // to 3.3. The last tenth is left out, so the moment the recording stops does not disturb the
    // result. A stream reopened with a wrong sample rate would sound higher or lower than 440 Hz.
    const double heard = sound.slice(seconds - 1.0, seconds - 0.1).frequency(0);
    QVERIFY2(std::abs(heard - 440) < 10, qPrintable(QString::number(heard)));
}

// Follows one running count through four changes: switching on makes it 1, another device 2,
// switching off 3, and a device chosen while off leaves it at 3.
void PrefDialogTest::hardwareDecodingSwitchReopensTheVideoOnce()
{
    const QString path = clip("pref-video.mkv", 12);
    QVERIFY(!path.isEmpty());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.stopStartPlay("pref-video", path);
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentPosition() >= 1, 8000);
    PrefDialog dialog(window.controlWidget());
    dialog.show();
    // The video stream is #0.
    DebugLineCounter reopens("closing stream # 0");
    auto* hwaccel = dialog.findChild<QCheckBox*>("checkBoxEnableHwAccel");
    QVERIFY(!hwaccel->isChecked());
    QTest::keyClick(hwaccel, Qt::Key_Space);
    QCOMPARE(config().value("user.hwaccel.enable"), QString("1"));
    QTRY_COMPARE_WITH_TIMEOUT(reopens.count(), 1, 10000);
    // Without a device the video decodes in software again, and plays on.
    QTRY_COMPARE_WITH_TIMEOUT(window.player()->currentVideoIndex(), 0, 10000);
    // An open stream may still stand still, so the position has to move on from where it is now.
    const int64_t position = window.player()->currentPosition();
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentPosition() >= position + 1, 10000);
    // Choosing another device while it is on reopens again; off, it does not.
    chooseItem(dialog.findChild<QComboBox*>("comboBoxHWAccelDevices"), "vaapi");
    QTRY_COMPARE_WITH_TIMEOUT(reopens.count(), 2, 10000);
    QTest::keyClick(hwaccel, Qt::Key_Space);
    QCOMPARE(config().value("user.hwaccel.enable"), QString("0"));
    QTRY_COMPARE_WITH_TIMEOUT(reopens.count(), 3, 10000);
    chooseItem(dialog.findChild<QComboBox*>("comboBoxHWAccelDevices"), "nvdec");
    QCOMPARE(config().value("user.hwaccel.preferred_device"), QString("nvdec"));
    // Nothing can be waited for when nothing should happen, so a reopening gets a second to show
    // itself before the count is compared.
    QTest::qWait(1000);
    QCOMPARE(reopens.count(), 3);
}

// The shortcut table must list the commands the main window handles, in the same order, followed
// by the keys without a command. Column 0 holds the title, column 1 the key editor and column 2
// the configuration key.
void PrefDialogTest::shortcutRowsFollowTheDispatcher()
{
    PrefDialog dialog;
    auto* table = dialog.findChild<QTableWidget*>("tableWidgetShortcuts");
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 2)->text();
    const QStringList commands = MainWindow::shortcutCommandKeys();
    QCOMPARE(rows.size(), 31);
    QCOMPARE(rows.mid(0, commands.size()), commands);
    // The channel keys, after the others.
    QCOMPARE(rows.mid(commands.size() - 5, 5),
             QStringList({"shortcut.channel_next", "shortcut.channel_next_alt", "shortcut.channel_previous",
                          "shortcut.channel_previous_alt", "shortcut.channel_back"}));
    const int next = rows.indexOf("shortcut.channel_next_alt");
    QCOMPARE(table->item(next, 0)->text(), QString("Next channel (second key)"));
    QCOMPARE(qobject_cast<QKeySequenceEdit*>(table->cellWidget(next, 1))->keySequence(),
             QKeySequence(Qt::CTRL | Qt::Key_Down));
    // Then the keys that no command takes yet, by name.
    QCOMPARE(rows.mid(commands.size()), QStringList({"shortcut.coloration_toggle", "shortcut.search_subtitle"}));
    QCOMPARE(table->item(0, 0)->text(), QString("Quit program"));
    auto* editor = qobject_cast<QKeySequenceEdit*>(table->cellWidget(0, 1));
    QCOMPARE(editor->keySequence(), QKeySequence::fromString(config().value("app.shortcut.quit_program")));
}

// Switches and commands that nothing acts on yet are disabled and say so,
// but the keys a user.conf holds for them are still read, kept and written.
void PrefDialogTest::unavailableFeaturesSaySoAndKeepTheirKeys()
{
    const QStringList boxes{"checkBoxEnableAutoUpgrade", "checkBoxEnableAutoSearchSubtitles",
                            "checkBoxEnableDolblyEffects"};
    const QStringList keys{"autoupgrade.enable", "subtitle.enable_auto_search", "subtitle.enable_dolbly_effect"};
    for (const QString& key : keys)
        config()["user." + key] = "1";
    config()["user.shortcut.search_subtitle"] = "Ctrl+F7";
    // Also written to the file, so that the later checks on the file show that the keys survive a
    // save made for another setting.
    config().updateUserConfigFile();
    {
        PrefDialog dialog;
        for (int i = 0; i < boxes.size(); ++i) {
            auto* box = dialog.findChild<QCheckBox*>(boxes.at(i));
            QVERIFY(box);
            QVERIFY2(!box->isEnabled(), qPrintable(boxes.at(i)));
            QCOMPARE(box->toolTip(), QString("Not available in this version"));
            // Read back from the file.
            QVERIFY2(box->isChecked(), qPrintable(boxes.at(i)));
        }
        // Another setting saved keeps them in the file.
        dialog.findChild<QSpinBox*>("spinBoxProgramDockTimeout")->setValue(9);
        for (const QString& key : keys)
            QVERIFY2(userFile().contains((key + "=1\n").toUtf8()), qPrintable(key));
        // The stored switch still writes its key when it changes.
        dialog.findChild<QCheckBox*>("checkBoxEnableDolblyEffects")->setChecked(false);
        QVERIFY(userFile().contains("subtitle.enable_dolbly_effect=0\n"));

        auto* table = dialog.findChild<QTableWidget*>("tableWidgetShortcuts");
        QStringList unavailable;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text().endsWith(" (not available)")) {
                unavailable << table->item(row, 2)->text();
                // The key stays editable, and shows what is stored.
                auto* editor = qobject_cast<QKeySequenceEdit*>(table->cellWidget(row, 1));
                QVERIFY(editor->isEnabled());
                if (table->item(row, 2)->text() == "shortcut.search_subtitle")
                    QCOMPARE(editor->keySequence(), QKeySequence("Ctrl+F7"));
            }
        }
        QCOMPARE(unavailable, QStringList({"shortcut.coloration_toggle", "shortcut.search_subtitle"}));
        QCOMPARE(table->item(table->rowCount() - 1, 0)->text(), QString("Search subtitle online (not available)"));
    }

    // The control bar's subtitle menu offers the online search disabled.
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* button = window.controlWidget()->findChild<QPushButton*>("subtitleButton");
    QMenu* menu = nullptr;
    // An open menu is a window of its own, so it is looked up among the top-level widgets by its
    // object name.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "subtitleMenu")
            menu = qobject_cast<QMenu*>(widget);
    }
    QVERIFY(button && menu);
    button->click();
    QTRY_VERIFY(menu->isVisible());
    QAction* search = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Search subtitles online")
            search = action;
    }
    QVERIFY(search);
    QVERIFY(!search->isEnabled());
    QCOMPARE(search->toolTip(), QString("Not available in this version"));
    menu->hide();
}

// Records a new key in the dialog and then uses it in the main window that was open all along,
// which shows that the binding takes effect without a restart. The clip is longer here, as
// recording the key takes a second or more while it plays.
void PrefDialogTest::recordedShortcutFiresInTheMainWindow()
{
    const QString path = clip("pref-keys.mkv", 20);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.stopStartPlay("pref-keys", path);
    QTRY_VERIFY_WITH_TIMEOUT(window.player()->currentPosition() >= 1, 8000);
    {
        PrefDialog dialog(window.controlWidget());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Each key editor carries its configuration key as object name, so renaming a key breaks
        // this lookup.
        auto* editor = dialog.findChild<QKeySequenceEdit*>("shortcut.play_pause_toggle");
        QVERIFY(editor);
        editor->setFocus();
        // Taken when the recording ends, a second after the last key.
        QTest::keyClick(editor, Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(config().value("user.shortcut.play_pause_toggle"), QString("Ctrl+P"), 3000);
        QCOMPARE(editor->keySequence(), QKeySequence("Ctrl+P"));
    }
    // The dialog is gone by now, and the window has to be the active one again for its shortcuts
    // to fire.
    window.activateWindow();
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(window.player()->isPaused());
    // The old binding no longer pauses or resumes.
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(window.player()->isPaused());
    // Pressed a second time to show that the new key toggles in both directions, and that Space in
    // between changed nothing.
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(!window.player()->isPaused());
}

// A key that already belongs to another command must not be stored: the editor returns to its old
// sequence and a message names the command that holds the key.
void PrefDialogTest::shortcutBoundElsewhereIsRefused()
{
    PrefDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* editor = dialog.findChild<QKeySequenceEdit*>("shortcut.seek_forward");
    const QKeySequence before = editor->keySequence();
    editor->setFocus();
    // Space is the play/pause key.
    QSignalSpy finished(editor, &QKeySequenceEdit::editingFinished);
    QTest::keyClick(editor, Qt::Key_Space);
    // Waits until the recording has ended. The editor reports a key about a second after it was
    // pressed, so a check made earlier would find nothing stored even if the key were about to be
    // accepted.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
    QCOMPARE(config().value("user.shortcut.seek_forward"), QString());
    QCOMPARE(editor->keySequence(), before);
    const QString message = dialog.findChild<QLabel*>("labelShortcutMessage")->text();
    QVERIFY2(message.contains("Toggle play/pause"), qPrintable(message));
    // A free key is taken, and the message goes.
    editor->clear();
    QTest::keyClick(editor, Qt::Key_K, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(config().value("user.shortcut.seek_forward"), QString("Alt+K"), 3000);
    QVERIFY(dialog.findChild<QLabel*>("labelShortcutMessage")->text().isEmpty());
}

// The button must bring back the shipped keys in the open dialog too. Otherwise the editors would
// go on showing keys that no longer apply.
void PrefDialogTest::resetShortcutsRefreshesTheEditors()
{
    config()["user.shortcut.seek_backward"] = "Ctrl+B";
    config()["user.shortcut.screenshot"] = "F9";
    PrefDialog dialog;
    auto* backward = dialog.findChild<QKeySequenceEdit*>("shortcut.seek_backward");
    auto* screenshot = dialog.findChild<QKeySequenceEdit*>("shortcut.screenshot");
    QCOMPARE(backward->keySequence(), QKeySequence("Ctrl+B"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonResetShortcuts"), Qt::LeftButton);
    // Compared with the shipped "app." value and not with a literal, so a changed default key
    // needs no change here.
    QCOMPARE(backward->keySequence(), QKeySequence::fromString(config().value("app.shortcut.seek_backward")));
    QCOMPARE(screenshot->keySequence(), QKeySequence::fromString(config().value("app.shortcut.screenshot")));
    QVERIFY(!userFile().contains("Ctrl+B"));
    QVERIFY(!userFile().contains("F9"));
}

// A choice in these two boxes must take effect while the dialog stays open, without a restart or
// an OK button.
void PrefDialogTest::skinAndLanguageSwitchAtOnce()
{
    // A skin of the user's own, beside the built-in ones.
    const QString skins = ConfigFile::userBasePath() + "/share/themes/skins";
    QVERIFY(QDir().mkpath(skins));
    // Written before the dialog is built, so that the skin is in its list. The QPalette rule must
    // end up in the application's palette and the QDialog rule in its style sheet; the two checks
    // below look at one each.
    QVERIFY(writeText(skins + "/mytest.css", "QPalette{background:#123456}\nQDialog { border: 1px solid red; }\n"));
    PrefDialog dialog;
    dialog.show();
    auto* theme = dialog.findChild<QComboBox*>("comboBoxTheme");
    QCOMPARE(theme->currentText(), QString("psblack")); // the shipped default
    chooseItem(theme, "mytest");
    QCOMPARE(config().value("user.theme"), QString("mytest"));
    QVERIFY(qApp->styleSheet().contains("border: 1px solid red"));
    QCOMPARE(qApp->palette().color(QPalette::Window), QColor("#123456"));
    chooseItem(theme, "system");
    QCOMPARE(config().value("user.theme"), QString("system"));
    QVERIFY(qApp->styleSheet().isEmpty());

    auto* language = dialog.findChild<QComboBox*>("comboBoxLanguage");
    auto* tabs = dialog.findChild<QTabWidget*>("tabWidget");
    chooseItem(language, "German");
    QCOMPARE(config().value("user.language"), QString("German"));
    // Retried for a while, since the new texts may arrive through the event loop and not within
    // the key press.
    QTRY_COMPARE(tabs->tabText(0), QString("Einstellungen"));
    chooseItem(language, "English");
    QTRY_COMPARE(tabs->tabText(0), QString("Settings"));
    // resetSettings() does not touch skin files, so this one would turn up in the theme lists of
    // the tests that follow.
    QFile::remove(skins + "/mytest.css");
}

// The folder chooser: cancelled, it changes nothing; a folder chosen is
// shown and stored at once.
void PrefDialogTest::screenshotFolderChooser()
{
    QTemporaryDir chosen;
    PrefDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* path = dialog.findChild<QLineEdit*>("lineEditScreenshotPath");
    auto* choose = dialog.findChild<QPushButton*>("pushButtonChooseSnapshotPath");
    QVERIFY(path && choose);
    const QString shown = path->text();
    const QByteArray before = userFile();

    bool asked = false;
    // Armed before the click, which returns only once the chooser is closed. The flag tells a
    // cancelled chooser from one that never opened, as both leave the path and the file unchanged.
    whenModalShows<QFileDialog>([&asked](QFileDialog* chooser) {
        asked = true;
        chooser->reject();
    });
    QTest::mouseClick(choose, Qt::LeftButton);
    QVERIFY(asked);
    QCOMPARE(path->text(), shown);
    QCOMPARE(userFile(), before);

    asked = false;
    whenModalShows<QFileDialog>([&asked, &chosen](QFileDialog* chooser) {
        asked = true;
        chooser->setDirectory(chosen.path());
        // Typed into the name field: the whole path of the folder.
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText(chosen.path());
        // Closed as its Choose button does, without the dialog's own check of
        // the typed name, which asks in a box of its own while the folder
        // view is still loading.
        QMetaObject::invokeMethod(chooser, "done", Q_ARG(int, QDialog::Accepted));
    });
    QTest::mouseClick(choose, Qt::LeftButton);
    QVERIFY(asked);
    QCOMPARE(path->text(), chosen.path());
    QCOMPARE(config().value("user.screenshot.path"), chosen.path());
    QVERIFY(userFile().contains(("screenshot.path=" + chosen.path()).toUtf8()));
}

// Answers No first and Yes second, so that both branches start from the same stored values: after
// No the font size must still be 30, in memory and in the file.
void PrefDialogTest::resetToDefaultAsksFirst()
{
    config()["user.onscreenmessage.fontsize"] = "30";
    config()["user.theme"] = "system";
    config().updateUserConfigFile();
    PrefDialog dialog;
    dialog.show();
    auto* theme = dialog.findChild<QComboBox*>("comboBoxTheme");
    auto* language = dialog.findChild<QComboBox*>("comboBoxLanguage");
    // Counted before the reset, as the measure for the refilled list below.
    const int themes = theme->count();
    auto* reset = dialog.findChild<QPushButton*>("pushButtonResetToDefault");

    whenModalShows<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    QTest::mouseClick(reset, Qt::LeftButton);
    QCOMPARE(config().value("user.onscreenmessage.fontsize"), QString("30"));
    QVERIFY(userFile().contains("onscreenmessage.fontsize=30"));

    whenModalShows<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    QTest::mouseClick(reset, Qt::LeftButton);
    QCOMPARE(userFile(), QByteArray());
    QCOMPARE(dialog.findChild<QSpinBox*>("spinBoxOSDFontSize")->value(), 16);
    // Refilled, not stacked on the old items: "psblack" now leads.
    QCOMPARE(theme->currentText(), QString("psblack"));
    QVERIFY(theme->count() <= themes);
    QStringList languages;
    for (int i = 0; i < language->count(); ++i)
        languages << language->itemText(i);
    // removeDuplicates() returns how many entries it took out, so 0 means that no language is
    // listed twice. A box refilled without being cleared would hold them double.
    QCOMPARE(languages.removeDuplicates(), 0);
}

// The box shows a readable name and carries the stored name as item data, so both are checked:
// "Cyrillic (Windows-1251)" is shown, "Windows-1251" is stored.
void PrefDialogTest::subtitleCharacterSetIsChosen()
{
    {
        PrefDialog dialog;
        auto* box = dialog.findChild<QComboBox*>("comboBoxSubtitleCharset");
        QVERIFY(box);
        // Shipped: recognised.
        QCOMPARE(box->currentData().toString(), QString("auto"));
        QCOMPARE(box->currentText(), QString("Automatic"));
        chooseItem(box, "Cyrillic (Windows-1251)");
        QCOMPARE(config().value("user.subtitle.charset"), QString("Windows-1251"));
        QVERIFY(userFile().contains("subtitle.charset=Windows-1251\n"));
    }
    // Shown as stored, also a name written into user.conf by hand.
    for (const QString& stored : {QString("Windows-1251"), QString("ISO-8859-7")}) {
        // The dialog reads the value while it is built, so each stored name gets a dialog of its
        // own.
        config()["user.subtitle.charset"] = stored;
        PrefDialog dialog;
        auto* box = dialog.findChild<QComboBox*>("comboBoxSubtitleCharset");
        QCOMPARE(box->currentData().toString(), stored);
    }
}

// List addresses and guide addresses are kept in two keys, each a single string separated by
// spaces. They belong together by position, so a list without a guide needs a "-" in the second
// key; without it the later guides would slide to the wrong lists.
void PrefDialogTest::iptvTabEditsItsKeys()
{
    PrefDialog dialog;
    dialog.show();
    auto* address = dialog.findChild<QLineEdit*>("lineEditIPTVListUrl");
    auto* add = dialog.findChild<QPushButton*>("pushButtonAddIPTVList");
    auto* table = dialog.findChild<QTableWidget*>("tableWidgetIPTVLists");
    for (const QString& url : {QString("http://127.0.0.1:1/a.m3u"), QString("https://127.0.0.1:2/b?x=1&y=2")}) {
        address->setText(url);
        QTest::mouseClick(add, Qt::LeftButton);
    }
    QCOMPARE(config().value("user.iptv.list_urls"),
             QString("http://127.0.0.1:1/a.m3u https://127.0.0.1:2/b?x=1&y=2"));
    QCOMPARE(table->rowCount(), 2);
    // Not an address of the web: refused with a word why.
    address->setText("ftp://127.0.0.1/c.m3u");
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(!dialog.findChild<QLabel*>("labelIPTVStatus")->text().isEmpty());
    table->setCurrentCell(0, 0);
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonRemoveIPTVList"), Qt::LeftButton);
    QCOMPARE(config().value("user.iptv.list_urls"), QString("https://127.0.0.1:2/b?x=1&y=2"));
    // Stored with its "=" signs, and read back so.
    QHash<QString, QString> stored;
    // Reads the file with the parser used for configuration files. The address has "=" signs of
    // its own, so a parser that split at each of them would cut it short.
    ConfigFile::loadConfigFileToHash(config().userConfigFilePath(), stored);
    QCOMPARE(stored.value("iptv.list_urls"), QString("https://127.0.0.1:2/b?x=1&y=2"));

    // Each list's guide stands beside it, and goes with it.
    auto* guide = dialog.findChild<QLineEdit*>("lineEditIPTVGuideUrl");
    address->setText("http://127.0.0.1:3/c.m3u");
    guide->setText("http://127.0.0.1:3/c.xml.gz?token=x");
    QTest::mouseClick(add, Qt::LeftButton);
    address->setText("http://127.0.0.1:4/d.m3u");
    guide->setText("ftp://127.0.0.1/d.xml");
    // Refused because of the guide's address, so the table stays at two rows. The list's address
    // is still in its field, and the next click adds it once the guide is cleared.
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(table->rowCount(), 2);
    guide->clear();
    QTest::mouseClick(add, Qt::LeftButton);
    // Three lists by now, of which just the second was added with a guide, hence a "-" before and
    // after its address.
    QCOMPARE(config().value("user.iptv.guide_urls"), QString("- http://127.0.0.1:3/c.xml.gz?token=x -"));
    QCOMPARE(table->item(1, 1)->text(), QString("http://127.0.0.1:3/c.xml.gz?token=x"));
    table->setCurrentCell(0, 0);
    guide->setText("https://127.0.0.1:2/b.xml");
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonSetIPTVGuide"), Qt::LeftButton);
    QCOMPARE(config().value("user.iptv.guide_urls"),
             QString("https://127.0.0.1:2/b.xml http://127.0.0.1:3/c.xml.gz?token=x -"));
    table->setCurrentCell(1, 0);
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonRemoveIPTVList"), Qt::LeftButton);
    QCOMPARE(config().value("user.iptv.list_urls"), QString("https://127.0.0.1:2/b?x=1&y=2 http://127.0.0.1:4/d.m3u"));
    // Removing the second list takes its guide out at the same position. The third list moves up
    // to second and keeps its "-".
    QCOMPARE(config().value("user.iptv.guide_urls"), QString("https://127.0.0.1:2/b.xml -"));
    // The "-" is a placeholder in the settings and must not reach the updater as an address: two
    // entries give one guide.
    QCOMPARE(EpgUpdater::settingsFrom(config()).providerGuides, QList<QUrl>{QUrl("https://127.0.0.1:2/b.xml")});
    // The guide taken away again: nothing is kept.
    table->setCurrentCell(0, 0);
    guide->clear();
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButtonSetIPTVGuide"), Qt::LeftButton);
    // With no guide left the key becomes empty instead of holding a row of "-".
    QCOMPARE(config().value("user.iptv.guide_urls"), QString());
}

// Follows one list through three fetches: the one at the start, one after the file has changed and
// one with the server stopped. A local server hands out the list from a temporary folder, so the
// test depends on no network.
void PrefDialogTest::iptvListsFollowTheServer()
{
    QTemporaryDir served;
    QVERIFY(writeText(served.filePath("list.m3u"),
                      "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/one.ts\n#EXTINF:-1,Two\nhttp://127.0.0.1:9/two.ts\n"));
    // Held by pointer so that it can be stopped in the middle of the test. The folder is declared
    // before it and so outlives it.
    auto server = std::make_unique<LoopbackHttpServer>(served.path());
    const QString root = server->start();
    QVERIFY(!root.isEmpty());
    const QString url = root + "list.m3u";
    config()["user.iptv.list_urls"] = url;
    config()["user.iptv.auto_download"] = "1";
    // 300 seconds is the shortest interval the dialog allows. It is longer than the waits in this
    // test together, so the checks after the first come from checkNow() and not from the timer.
    config()["user.iptv.check_interval_seconds"] = "300";
    config().updateUserConfigFile();

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ProgramList* list = window.programDock()->programList();
    IptvListUpdater* updater = window.iptvListUpdater();
    QSignalSpy failed(updater, &IptvListUpdater::fetchFailed);
    QSignalSpy finished(updater, &IptvListUpdater::fetchFinished);
    QSignalSpy drawn(window.player(), &CorePlayer::textDrawn);
    // At start.
    QTRY_COMPARE_WITH_TIMEOUT(iptvNames(list), QStringList({"One", "Two"}), 5000);
    // Kept for the next start.
    QTRY_COMPARE_WITH_TIMEOUT(ProgramListFiles::readTextList(MainWindow::basePath() + "/data/iptvlist.txt").size(), 2,
                              5000);

    // A changed list replaces the group at the next check.
    QVERIFY(writeText(served.filePath("list.m3u"), "#EXTM3U\n#EXTINF:-1,Three\nhttp://127.0.0.1:9/three.ts\n"));
    // The first fetch has to be finished before the next check is asked for, so that the two don't
    // overlap and the counts stay one for each check.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    updater->checkNow();
    QTRY_COMPARE_WITH_TIMEOUT(iptvNames(list), QStringList({"Three"}), 8000);

    // The server gone: the list stays, and one message says why, naming
    // the list by its number and its server.
    const quint16 port = QUrl(url).port();
    server.reset();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 5000);
    updater->checkNow();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 8000);
    QCOMPARE(iptvNames(list), QStringList({"Three"}));
    // One failure in three fetches, so the two that succeeded reported none.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toString(), url);
    QString shown;
    for (const QList<QVariant>& call : drawn) {
        // The first argument of textDrawn is a list of rows with the text in the second field.
        // value(1) gives an empty string for a shorter row instead of failing.
        for (const QStringList& row : call.at(0).value<QList<QStringList>>()) {
            if (row.value(1).contains("not updated"))
                shown = row.value(1);
        }
    }
    QCOMPARE(shown, QString("Channel list 1 from 127.0.0.1:%1 not updated: the server refused the connection").arg(port));
}

// The click returns only after the dialog has closed, so the action that rejects it is armed
// first. Without it the test would stay in the dialog's event loop.
void PrefDialogTest::preferencesButtonOpensTheDialog()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* button = window.controlWidget()->findChild<QPushButton*>("prefButton");
    QVERIFY(button);
    bool opened = false;
    whenModalShows<PrefDialog>([&opened](PrefDialog* dialog) {
        opened = true;
        dialog->reject();
    });
    button->click();
    QVERIFY(opened);
}

// "Unset" and "default" must lead to the same folder, a leading "~" stands for the home, and an
// absolute path is shown unchanged even though nothing creates it here.
void PrefDialogTest::screenshotFolderShownIsTheOneUsed_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("shown");
    // The test's home has no pictures folder: pictures go to the home itself.
    QTest::newRow("unset") << QString() << QDir::homePath();
    QTest::newRow("default") << "default" << QDir::homePath();
    QTest::newRow("in the home") << "~/shots" << QDir::homePath() + "/shots";
    QTest::newRow("absolute") << "/srv/shots" << "/srv/shots";
}

// The dialog shows the folder the screenshot key saves into, not a guess of
// its own.
void PrefDialogTest::screenshotFolderShownIsTheOneUsed()
{
    QFETCH(QString, setting);
    QFETCH(QString, shown);
    // Makes sure of what the first two rows rely on: if the home had a pictures folder, the
    // expected default would be another one.
    QVERIFY(!QFileInfo(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).isDir());
    // For "unset" the key is left alone instead of being given an empty value, so the dialog meets
    // settings that were never touched.
    if (!setting.isEmpty())
        config()["user.screenshot.path"] = setting;
    PrefDialog dialog;
    auto* path = dialog.findChild<QLineEdit*>("lineEditScreenshotPath");
    QVERIFY(path);
    QCOMPARE(path->text(), shown);
}

// Needs Application and not a plain QApplication, since config() reaches the settings through
// Application::instance().
ZENTAVO_TEST_MAIN_IN_NEW_HOME(Application, PrefDialogTest)

#include "tst_prefdialog.moc"
