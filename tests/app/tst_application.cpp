/*
 * Checks what the application object has set up by the time it is built: the user's folders,
 * configuration, identity, window icon, proxy and language. main() puts the process in a temporary
 * home and runs the tests on one shared Application. The proxy and language must be set before
 * that object exists, so runChild() starts this same executable again with an option and a
 * prepared user.conf. The child's main() sees the option, prints one line and leaves without
 * running tests, and the parent compares that line with the expected text of the data row.
 */
#include "application.h"
#include "mainwindow.h"
#include "programdock.h"
#include "programlist.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

// Each test starts from a process of its own whose home folder is fresh, so
// the application object is built exactly as on a user's first start.
namespace {

// Runs this test program again as a child with `argument`, in a fresh home
// whose user.conf holds userConf, with extra environment variables; true
// when it ended well, with what it printed in *printed.
bool runChild(const QByteArray& userConf, const QHash<QString, QString>& environment, const QString& argument,
              QString* printed)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath(".config/zentavo/etc"));
    QFile file(home.filePath(".config/zentavo/etc/user.conf"));
    // An empty userConf passes this check too, since 0 bytes are asked for and written; the child
    // then finds a user.conf with nothing in it.
    if (!file.open(QIODevice::WriteOnly) || file.write(userConf) != userConf.size())
        return false;
    file.close();

    // Declared after `home`, so it is destroyed first: a child still running after the time limit
    // is killed before its home folder is removed.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    // insert() replaces a variable of the same name, so these values win over the inherited ones,
    // and even over the HOME set above.
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {argument});
    // The exit code means something only after a normal exit, so a crash is ruled out first. A
    // child that could not be started fails here as well.
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    *printed = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    return true;
}

} // namespace

// Qt Test runs the slots in the order they are declared. firstStartMakesTheUserTree() needs a home
// without a user.conf and writes one itself, so it stays first.
class ApplicationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartMakesTheUserTree();
    void identityCodecAndIcon();
    void mainWindowAppears();
    void proxyFromUserConfiguration_data();
    void proxyFromUserConfiguration();
    void languageAtStart_data();
    void languageAtStart();
};

void ApplicationTest::firstStartMakesTheUserTree()
{
    // homePath() follows HOME, which main() has pointed at the temporary folder.
    const QString base = QDir::homePath() + "/.config/zentavo";
    const QStringList expected = {base,
                                  base + "/etc",
                                  base + "/data",
                                  base + "/state",
                                  base + "/share",
                                  base + "/share/themes/skins",
                                  base + "/share/themes/widgets"};
    QCOMPARE(Application::userFolders(), expected);
    for (const QString& folder : expected)
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));

    ConfigFile& config = Application::instance()->config();
    QCOMPARE(ConfigFile::instance(), &config);
    QCOMPARE(config.userConfigFilePath(), base + "/etc/user.conf");
    // The leading colon marks a Qt resource, built into the program rather than read from the
    // disk.
    QCOMPARE(config.appConfigFilePath(), QString(":/etc/app.conf"));
    // Start-up only read user keys, so each is there, empty.
    for (const QString& key : config.keys("user"))
        QCOMPARE(config.value("user." + key), QString());
    QVERIFY(!QFile::exists(config.userConfigFilePath()));

    config["user.theme"] = "system";
    QVERIFY(config.updateUserConfigFile());
    QVERIFY(QFile::exists(config.userConfigFilePath()));
}

void ApplicationTest::identityCodecAndIcon()
{
    QCOMPARE(QCoreApplication::applicationVersion(), QString("1.7.6"));
    QCOMPARE(QCoreApplication::organizationName(), QString("Zentavo"));
    QCOMPARE(QCoreApplication::organizationDomain(), QString("Zentavo"));
    // When no name is set, Qt takes the executable's file name, so renaming this test program can
    // change the result.
    QCOMPARE(QCoreApplication::applicationName(), QString("tst_application"));
    QCOMPARE(QTextCodec::codecForLocale()->name(), QByteArray("UTF-8"));
    QVERIFY(!QApplication::windowIcon().isNull());
    // value(0) gives an invalid size for an empty list, so an icon without sizes fails the
    // comparison instead of reading past the end.
    QCOMPARE(QApplication::windowIcon().availableSizes().value(0), QSize(128, 128));
    // The shipped application configuration is the one in force.
    QCOMPARE(Application::instance()->config().value("app.theme.default"), QString("psblack"));
}

void ApplicationTest::mainWindowAppears()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The space at the end belongs to the expected title.
    QCOMPARE(window.windowTitle(), QString("Zentavo (1.7.6) "));
}

void ApplicationTest::proxyFromUserConfiguration_data()
{
    QTest::addColumn<QByteArray>("userConf");
    QTest::addColumn<QString>("expected");
    QTest::newRow("host and port") << QByteArray("proxy.ip=127.0.0.1\nproxy.port=3128\n")
                                   << "HttpProxy 127.0.0.1:3128";
    QTest::newRow("port not a number") << QByteArray("proxy.ip=127.0.0.1\nproxy.port=abc\n")
                                       << "NoProxy";
    QTest::newRow("port zero") << QByteArray("proxy.ip=127.0.0.1\nproxy.port=0\n") << "NoProxy";
    // 65535 is the highest port. Cut to 16 bits, 70000 would become 4464 and look valid, so the
    // row also catches a missing range check.
    QTest::newRow("port out of range") << QByteArray("proxy.ip=127.0.0.1\nproxy.port=70000\n")
                                       << "NoProxy";
    QTest::newRow("no host") << QByteArray("proxy.port=3128\n") << "NoProxy";
    QTest::newRow("nothing set") << QByteArray() << "NoProxy";
}

void ApplicationTest::proxyFromUserConfiguration()
{
    QFETCH(QByteArray, userConf);
    QFETCH(QString, expected);

    QString printed;
    // A failed child ends the test here, so `printed` is compared only when it was filled.
    QVERIFY(runChild(userConf, {}, "--print-proxy", &printed));
    QCOMPARE(printed, expected);
}

void ApplicationTest::languageAtStart_data()
{
    QTest::addColumn<QByteArray>("userConf");
    QTest::addColumn<QByteArray>("systemLocale");
    QTest::addColumn<QString>("expected");
    // The system locale is "C" here, so German texts can come only from user.conf.
    QTest::newRow("German") << QByteArray("language=German\n") << QByteArray("C") << "Programme|Favoriten";
    QTest::newRow("Chinese") << QByteArray("language=Chinese\n") << QByteArray("C")
                             << QString::fromUtf8("\u8282\u76ee\u5217\u8868|\u6536\u85cf");
    QTest::newRow("English") << QByteArray("language=English\n") << QByteArray("de_DE.UTF-8")
                             << "Programs|Favorite";
    // With a German system, English texts show that an unknown language does not fall back on the
    // system's.
    QTest::newRow("no file for it") << QByteArray("language=Klingon\n") << QByteArray("de_DE.UTF-8")
                                    << "Programs|Favorite";
    QTest::newRow("system German") << QByteArray() << QByteArray("de_DE.UTF-8") << "Programme|Favoriten";
    // "default" follows the system locale, just as a missing key does in the row above.
    QTest::newRow("default, system Chinese") << QByteArray("language=default\n") << QByteArray("zh_CN.UTF-8")
                                             << QString::fromUtf8("\u8282\u76ee\u5217\u8868|\u6536\u85cf");
}

// The language of "user.language" (or of the system) is in force before the
// window is built, so the window's texts come out translated.
void ApplicationTest::languageAtStart()
{
    QFETCH(QByteArray, userConf);
    QFETCH(QByteArray, systemLocale);
    QFETCH(QString, expected);

    QString printed;
    // LC_ALL outranks LANG and the other LC_ variables, so the locale of the machine running the
    // tests does not decide the result.
    QVERIFY(runChild(userConf, {{"LC_ALL", QString::fromLatin1(systemLocale)}}, "--print-window-texts", &printed));
    QCOMPARE(printed, expected);
}

// The options are looked at before anything else: a child that went on to the tests would start
// children of its own.
int main(int argc, char** argv)
{
    // A child started by languageAtStart: build the window as the program
    // does and report the dock's title and the first group's name.
    if (argc > 1 && qstrcmp(argv[1], "--print-window-texts") == 0) {
        // A count of 1 hides the option from the application object. Qt keeps a reference to the
        // count, so it is a variable that outlives `app`.
        int childArgc = 1;
        Application app(childArgc, argv);
        MainWindow window;
        ProgramDock* dock = window.programDock();
        const QString favorite = dock->programList()->groupIndex(ProgramListModel::Favorite).data().toString();
        printf("%s|%s\n", dock->windowTitle().toUtf8().constData(), favorite.toUtf8().constData());
        return 0;
    }

    // A child started by proxyFromUserConfiguration: report the proxy the
    // application object installed and leave.
    if (argc > 1 && qstrcmp(argv[1], "--print-proxy") == 0) {
        int childArgc = 1;
        Application app(childArgc, argv);
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        // Any other proxy type is reported as "NoProxy", the text the rows with unusable settings
        // expect.
        if (proxy.type() == QNetworkProxy::HttpProxy)
            printf("HttpProxy %s:%d\n", qPrintable(proxy.hostName()), proxy.port());
        else
            printf("NoProxy\n");
        return 0;
    }

    // HOME has to change before the Application is built, or the folders would be made in the real
    // home. Declared first, the temporary folder is removed only after `app` is gone.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    Application app(argc, argv);
    ApplicationTest test;
    // qExec() returns the number of failed tests, so the exit code is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
