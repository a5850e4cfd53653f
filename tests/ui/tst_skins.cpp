// The skins and the control bar's style sheet: what
// ships, where they are looked for, and what a skin does to the main window
// and the bar on the screen.

#include "application.h"
#include "controlwidget.h"
#include "mainwindow.h"
#include "programdock.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtTest>

namespace {

ConfigFile& config()
{
    return Application::instance()->config();
}

QString base()
{
    return ConfigFile::userBasePath();
}

const QStringList kImages = {
    "add_bottom.png",
    "add_left.png",
    "add_right.png",
    "add_top.png",
    "branch_close.png",
    "branch_open.png",
    "calendar_nextmonth.png",
    "calendar_prevmonth.png",
    "checkbox_checked.png",
    "checkbox_checked_disable.png",
    "checkbox_parcial.png",
    "checkbox_parcial_disable.png",
    "checkbox_unchecked.png",
    "checkbox_unchecked_disable.png",
    "radiobutton_checked.png",
    "radiobutton_checked_disable.png",
    "radiobutton_unchecked.png",
    "radiobutton_unchecked_disable.png",
};

QString applyTheme(const QString& theme)
{
    QString applied;
    ConfigFile::setTheme(theme, applied);
    return applied;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Pixels of `image` inside `area` within `tolerance` of `color` in each channel.
int pixelsLike(const QImage& image, const QRect& area, const QColor& color, int tolerance = 2)
{
    int count = 0;
    const QRect rect = area.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance
                && std::abs(c.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Where the screenshots of the skins are kept for a look by eye.
QString screenshotFolder()
{
    const QString folder = QDir::temp().filePath("zentavo-skins");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class SkinsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void startUpMakesTheFoldersLookedIn();
    void shippedSkins_data();
    void shippedSkins();
    void systemAndDefault();
    void userSkinOverridesTheBuiltInOne();
    void homeIsSubstituted();
    void malformedSkinKeepsThePalette_data();
    void malformedSkinKeepsThePalette();
    void missingSkinChangesNothing();
    void controlBarStyleSheetFromTheUserFolder();
    void malformedControlBarStyleSheet_data();
    void malformedControlBarStyleSheet();
    void onScreen_data();
    void onScreen();
};

void SkinsTest::init()
{
    config().clearUserConfig();
    QVERIFY(config().updateUserConfigFile());
}

void SkinsTest::cleanup()
{
    QDir(base() + "/share/themes/skins").removeRecursively();
    QDir(base() + "/share/themes/widgets").removeRecursively();
    QDir().mkpath(base() + "/share/themes/skins");
    QDir().mkpath(base() + "/share/themes/widgets");
    applyTheme("system");
}

// The user's skins and widget style sheets go where they are looked for.
void SkinsTest::startUpMakesTheFoldersLookedIn()
{
    QVERIFY(QFileInfo(base() + "/share/themes/skins").isDir());
    QVERIFY(QFileInfo(base() + "/share/themes/widgets").isDir());
    QVERIFY(Application::userFolders().contains(base() + "/share/themes/skins"));
    QVERIFY(Application::userFolders().contains(base() + "/share/themes/widgets"));
}

void SkinsTest::shippedSkins_data()
{
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("text");
    QTest::newRow("bf") << "#2A2C32" << "#FFFFFE";
    QTest::newRow("black") << "#464646" << "#F0F0F0";
    QTest::newRow("blue") << "#CFDDEE" << "#324C6C";
    QTest::newRow("darkblack") << "#1F2026" << "#D7E2E9";
    QTest::newRow("darkblue") << "#0E1A32" << "#7AAFE3";
    QTest::newRow("darkgray") << "#EBECF0" << "#5D5C6C";
    QTest::newRow("flatblack") << "#2E2F30" << "#BEC0C2";
    QTest::newRow("flatwhite") << "#FFFFFF" << "#57595B";
    QTest::newRow("gray") << "#F0F0F0" << "#000000";
    QTest::newRow("lightblack") << "#616F76" << "#E7ECF0";
    QTest::newRow("lightblue") << "#EAF7FF" << "#386487";
    QTest::newRow("lightgray") << "#F0F0F0" << "#6F6F6F";
    QTest::newRow("psblack") << "#444444" << "#DCDCDC";
    QTest::newRow("silvery") << "#F5F5F5" << "#000000";
}

// Each skin is a style sheet with the table's colours and a folder of the
// 18 images, all in the resources; applying it sets the palette and the
// style sheet with its images pointing into the resource folder.
void SkinsTest::shippedSkins()
{
    QFETCH(QString, palette);
    QFETCH(QString, text);
    const QString name = QTest::currentDataTag();
    QFile file(":/share/themes/skins/" + name + ".css");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(file.readAll());
    QCOMPARE(sheet.left(27), "QPalette{background:" + palette);
    QVERIFY(sheet.contains("*{outline:0px;color:" + text + ";}"));
    for (const QString& image : kImages) {
        const QString path = ":/share/themes/skins/" + name + "/" + image;
        QVERIFY2(sheet.contains("url(./" + name + "/" + image + ")"), qPrintable(image));
        const QImage loaded(path);
        QVERIFY2(!loaded.isNull(), qPrintable(path));
        QCOMPARE(loaded.size(), QSize(16, 16));
    }
    QCOMPARE(QDir(":/share/themes/skins/" + name).entryList(QDir::Files).size(), kImages.size());

    QCOMPARE(applyTheme(name), name);
    QCOMPARE(qApp->palette().color(QPalette::Window), QColor(palette));
    const QString applied = qApp->styleSheet();
    QVERIFY(applied.startsWith("QPalette{background:" + palette));
    QVERIFY(applied.contains("url(:/share/themes/skins/" + name + "/checkbox_checked.png)"));
    QVERIFY(!applied.contains("./"));
}

// "system" is the toolkit's look: no style sheet and its own palette; the
// default theme is "psblack", or "system" when the application sets none.
void SkinsTest::systemAndDefault()
{
    QCOMPARE(applyTheme("bf"), QString("bf"));
    QCOMPARE(applyTheme("system"), QString("system"));
    QCOMPARE(qApp->styleSheet(), QString());
    QCOMPARE(qApp->palette().color(QPalette::Window), qApp->style()->standardPalette().color(QPalette::Window));

    QCOMPARE(applyTheme("default"), QString("psblack"));
    QCOMPARE(qApp->palette().color(QPalette::Window), QColor("#444444"));
    QCOMPARE(applyTheme(""), QString("psblack"));

    const QString shipped = config().value("app.theme.default");
    config()["app.theme.default"] = "";
    const QString applied = applyTheme("default");
    config()["app.theme.default"] = shipped;
    QCOMPARE(applied, QString("system"));
    QCOMPARE(qApp->styleSheet(), QString());
}

// A skin file in base/share/themes/skins is taken before the built-in skin
// of the same name; its images are looked for beside it.
void SkinsTest::userSkinOverridesTheBuiltInOne()
{
    const QString folder = base() + "/share/themes/skins";
    QVERIFY(writeFile(folder + "/blue.css",
                      "QPalette{background:#123456}\nQMainWindow{background:#123456;}\n"
                      "QCheckBox::indicator:checked{image:url(./blue/checkbox_checked.png);}\n"));
    QCOMPARE(applyTheme("blue"), QString("blue"));
    QCOMPARE(qApp->palette().color(QPalette::Window), QColor("#123456"));
    // The folder as a local-file URL without "file:": two extra slashes.
    QVERIFY2(qApp->styleSheet().contains("url(//" + folder + "/blue/checkbox_checked.png)"),
             qPrintable(qApp->styleSheet()));

    // Gone again: the built-in one.
    QVERIFY(QFile::remove(folder + "/blue.css"));
    QCOMPARE(applyTheme("blue"), QString("blue"));
    QCOMPARE(qApp->palette().color(QPalette::Window), QColor("#CFDDEE"));
}

// "$HOME", "${HOME}" and "~" become the home folder anywhere in the file.
void SkinsTest::homeIsSubstituted()
{
    QVERIFY(writeFile(base() + "/share/themes/skins/homely.css",
                      "QPalette{background:#224466}\n/* $HOME ${HOME} ~ */\n"
                      "QLabel{background:url($HOME/a.png);}\n"));
    QCOMPARE(applyTheme("homely"), QString("homely"));
    const QString home = QDir::homePath();
    QCOMPARE(qApp->styleSheet(), "QPalette{background:#224466}\n/* " + home + " " + home + " " + home
                                     + " */\nQLabel{background:url(" + home + "/a.png);}\n");
}

void SkinsTest::malformedSkinKeepsThePalette_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("shorter than the colour") << QByteArray("QPalette{background:#12");
    QTest::newRow("26 characters") << QByteArray("QPalette{background:#12345");
    QTest::newRow("20 characters") << QByteArray("QPalette{background:");
    QTest::newRow("a name, not a colour") << QByteArray("QPalette{background:red;}\nQLabel{color:#00FF00;}\n");
    QTest::newRow("not hexadecimal") << QByteArray("QPalette{background:#12345G}\nQLabel{color:#00FF00;}\n");
    QTest::newRow("three digits") << QByteArray("QPalette{background:#abc}\nQLabel{color:#00FF00;}\n");
    QTest::newRow("no palette rule") << QByteArray("QLabel{color:#00FF00;}\nQWidget{background:#102030;}\n");
    QByteArray cut("QPalette{background:#1");
    cut.append('\0');
    cut.append("23456}\nQLabel{color:#00FF00;}\n");
    QTest::newRow("ends before the colour at a NUL") << cut;
}

// A skin file too short for the colour, or without one at characters 20 to
// 26, gives its style sheet and leaves the palette as it was.
void SkinsTest::malformedSkinKeepsThePalette()
{
    QFETCH(QByteArray, content);
    QCOMPARE(applyTheme("psblack"), QString("psblack"));
    const QPalette before = qApp->palette();
    QVERIFY(writeFile(base() + "/share/themes/skins/broken.css", content));
    QCOMPARE(applyTheme("broken"), QString("broken"));
    QCOMPARE(qApp->palette().color(QPalette::Window), before.color(QPalette::Window));
    QCOMPARE(qApp->palette().color(QPalette::WindowText), before.color(QPalette::WindowText));
    const int nul = content.indexOf('\0');
    QCOMPARE(qApp->styleSheet(), QString::fromLatin1(nul < 0 ? content : content.left(nul)));
}

// No file of that name anywhere: the look stays.
void SkinsTest::missingSkinChangesNothing()
{
    QCOMPARE(applyTheme("bf"), QString("bf"));
    const QString sheet = qApp->styleSheet();
    QCOMPARE(applyTheme("nosuchskin"), QString("nosuchskin"));
    QCOMPARE(qApp->styleSheet(), sheet);
    QCOMPARE(qApp->palette().color(QPalette::Window), QColor("#2A2C32"));
}

// The bar's style sheet comes from the user's widgets folder, the one that
// start-up makes, before the built-in one.
void SkinsTest::controlBarStyleSheetFromTheUserFolder()
{
    {
        ControlWidget bar(nullptr);
        QVERIFY(bar.styleSheet().startsWith("QPalette{background:#000000}"));
        QVERIFY(bar.styleSheet().contains("#statusSlider::handle:horizontal"));
        QCOMPARE(bar.palette().color(QPalette::Window), QColor("#000000"));
    }
    const QByteArray own = "QPalette{background:#112233}\n#elapsedLabel{color:#00FF00;}\n";
    QVERIFY(writeFile(base() + "/share/themes/widgets/controlwidget.css", own));
    ControlWidget bar(nullptr);
    QCOMPARE(bar.styleSheet(), QString::fromLatin1(own));
    QCOMPARE(bar.palette().color(QPalette::Window), QColor("#112233"));
}

void SkinsTest::malformedControlBarStyleSheet_data()
{
    malformedSkinKeepsThePalette_data();
}

void SkinsTest::malformedControlBarStyleSheet()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(base() + "/share/themes/widgets/controlwidget.css", content));
    QWidget reference;
    ControlWidget bar(nullptr);
    // As a skin's: the text up to a NUL byte.
    const int nul = content.indexOf('\0');
    QCOMPARE(bar.styleSheet(), QString::fromLatin1(nul < 0 ? content : content.left(nul)));
    QCOMPARE(bar.palette().color(QPalette::Window), reference.palette().color(QPalette::Window));
}

void SkinsTest::onScreen_data()
{
    QTest::addColumn<QString>("palette");
    shippedSkins_data();
    QTest::newRow("system") << "" << "";
}

// The main window and its bar under each skin: the window shows the skin's
// palette colour, the bar keeps its own look over it. The screenshots are
// kept in the temporary folder's "zentavo-skins".
void SkinsTest::onScreen()
{
    QFETCH(QString, palette);
    const QString name = QTest::currentDataTag();
    QCOMPARE(applyTheme(name), name);
    const QColor colour = palette.isEmpty() ? qApp->palette().color(QPalette::Window) : QColor(palette);

    QFile::remove(base() + "/data/lastplay.txt");
    // The dock and the bar hide themselves a few seconds after they show
    // (the bar after 3 s); a busy machine may take longer than that to paint
    // the window, so both stay for the check.
    config()["user.programdock.timeout"] = "100";
    config()["user.control_widget.show_timeout_seconds"] = "100";
    QVERIFY(config().updateUserConfigFile());
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(800, 500);
    window.programDock()->show();
    ControlWidget* bar = window.controlWidget();
    bar->show();
    QTest::qWait(300);
    const QRect dock(window.programDock()->mapTo(&window, QPoint(0, 0)), window.programDock()->size());
    const QRect picture(window.centralWidget()->mapTo(&window, QPoint(0, 0)), window.centralWidget()->size());
    const QRect barRect = QRect(bar->mapTo(&window, QPoint(0, 0)), bar->size()).intersected(picture);
    const int wantedDockShare = palette.isEmpty() ? 10 : 80;
    // A busy machine may take a while to paint the whole window: the screen
    // is read again until it shows the colour, for 15 s at most.
    // The bar's times are painted in a pass of their own: both are waited for.
    QImage shot;
    int dockShare = 0;
    int barTimes = 0;
    QElapsedTimer painting;
    painting.start();
    do {
        QTest::qWait(100);
        shot = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
        dockShare = pixelsLike(shot, dock, colour) * 100 / (dock.width() * dock.height());
        barTimes = pixelsLike(shot, barRect, QColor(150, 150, 150), 40);
    } while ((dockShare < wantedDockShare || barTimes < 50) && painting.elapsed() < 15000);
    shot.save(screenshotFolder() + "/" + name + ".png");
    const int barArea = barRect.width() * barRect.height();
    const int barShare = pixelsLike(shot, barRect, colour) * 100 / barArea;
    const int barBlack = pixelsLike(shot, barRect, Qt::black) * 100 / barArea;
    qInfo("%s: %d%% of the dock and %d%% of the bar in the palette colour; the bar %d%% black, %d pixels of "
          "its times",
          qPrintable(name), dockShare, barShare, barBlack, barTimes);
    // The window (its dock with the program list) is in the palette colour
    // (the system look leaves the list white: its frame and title bar then).
    QVERIFY(dockShare >= wantedDockShare);
    // The bar keeps its own look over any skin: translucent over the picture
    // (black, nothing plays), its times in its own light grey, whatever the
    // skin's text colour is.
    QVERIFY(barShare < 5 || colour == QColor(Qt::black));
    QVERIFY(barBlack >= 80);
    QVERIFY(barTimes >= 50);
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    Application app(argc, argv);
    SkinsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_skins.moc"
