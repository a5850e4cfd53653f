#include "application.h"
#include "coreplayer.h"
#include "coreplayer_address.h"
#include "coreplayer_outputchoice.h"
#include "coreplayer_processend.h"
#include "coreplayer_statistics.h"
#include "logging.h"
#include "mainwindow.h"
#include "mprisservice.h"
#include "unixsignals.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <cstring>

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// What the command line asks for beyond the items to play.
struct RunOptions {
    // Exit once the item ends (or cannot be played) instead of going on.
    bool quitAtEnd = false;
    // At exit, one line of playback statistics on the standard error.
    bool statistics = false;
    bool fullScreen = false;
    // Not to hand the items to a player that runs already.
    bool newWindow = false;
    MainWindow::StartRequest start;
};

bool hasVerbose(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--"))
            break;
        if (!std::strcmp(argv[i], "--verbose"))
            return true;
    }
    return false;
}

// Parses the arguments; on a mistake prints it and returns false. --help and
// --version print and exit here.
bool parseCommandLine(const QStringList& arguments, RunOptions* run)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("main", "Media and IPTV player"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QCoreApplication::translate("main", "Print debug messages."));
    const QCommandLineOption fullScreen(QStringLiteral("fullscreen"),
                                        QCoreApplication::translate("main", "Start in full screen."));
    const QCommandLineOption start(QStringLiteral("start"),
                                   QCoreApplication::translate("main", "Start playing at this position."),
                                   QCoreApplication::translate("main", "seconds"));
    const QCommandLineOption volume(QStringLiteral("volume"),
                                    QCoreApplication::translate("main", "Sound level from 0 to 100."),
                                    QCoreApplication::translate("main", "level"));
    const QCommandLineOption noResume(
        QStringLiteral("no-resume"),
        QCoreApplication::translate("main", "Play from the beginning, not from where it was left."));
    const QCommandLineOption quitAtEnd(
        QStringLiteral("quit-at-end"),
        QCoreApplication::translate("main", "Exit when the item ends instead of playing the next one."));
    const QCommandLineOption stats(QStringLiteral("stats"),
                                   QCoreApplication::translate("main", "Print playback statistics at exit."));
    const QCommandLineOption newWindow(
        QStringLiteral("new-window"),
        QCoreApplication::translate("main", "Open a new player even when one is running."));
    const QCommandLineOption videoOutput(
        QStringLiteral("vo"),
        QCoreApplication::translate("main", "Draw pictures with OpenGL, without it (raster), or choose by the machine (auto)."),
        QStringLiteral("auto|opengl|raster"));
    parser.addOptions({verbose, fullScreen, start, volume, noResume, quitAtEnd, stats, newWindow, videoOutput});
    parser.addPositionalArgument(QStringLiteral("items"),
                                 QCoreApplication::translate("main", "Files, folders, channel lists or URLs to play."),
                                 QStringLiteral("[items...]"));

    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        std::fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("main", "Try '%1 --help'.")
                                                    .arg(QCoreApplication::applicationName())));
        return false;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    run->quitAtEnd = parser.isSet(quitAtEnd);
    run->statistics = parser.isSet(stats);
    run->fullScreen = parser.isSet(fullScreen);
    run->newWindow = parser.isSet(newWindow);
    run->start.items = parser.positionalArguments();
    if (parser.isSet(noResume))
        run->start.startSeconds = 0;
    if (parser.isSet(start)) {
        bool ok = false;
        const double seconds = parser.value(start).toDouble(&ok);
        if (!ok || seconds < 0) {
            std::fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("main", "--start needs a number of seconds, not '%1'.")
                                                        .arg(parser.value(start))));
            return false;
        }
        run->start.startSeconds = int64_t(seconds);
    }
    if (parser.isSet(volume)) {
        bool ok = false;
        const int level = parser.value(volume).toInt(&ok);
        if (!ok || level < 0 || level > 100) {
            std::fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("main", "--volume needs a level from 0 to 100, not '%1'.")
                                                        .arg(parser.value(volume))));
            return false;
        }
        run->start.volume = level;
    }
    // Applied before the application object was made (choosePictureOutput):
    // only checked here.
    if (parser.isSet(videoOutput)) {
        CorePlayerOutputChoice::Wanted wanted;
        if (!CorePlayerOutputChoice::parse(parser.value(videoOutput), &wanted)) {
            std::fprintf(stderr, "%s\n", qPrintable(QCoreApplication::translate("main", "--vo needs auto, opengl or raster, not '%1'.")
                                                        .arg(parser.value(videoOutput))));
            return false;
        }
    }
    return true;
}

// The value of --vo among the arguments (empty when not given).
QString videoOutputArgument(int argc, char** argv)
{
    QString value;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--"))
            break;
        if (!std::strncmp(argv[i], "--vo=", 5))
            value = QString::fromLocal8Bit(argv[i] + 5);
        else if (!std::strcmp(argv[i], "--vo") && i + 1 < argc)
            value = QString::fromLocal8Bit(argv[++i]);
    }
    return value;
}

// The picture output of this run: the command line's, else the setting's;
// auto looks at the machine. Chosen before the application object exists:
// the toolkit's X11 connection loads the GL driver as it starts unless told
// that no GL will be used.
void choosePictureOutput(int argc, char** argv)
{
    using namespace CorePlayerOutputChoice;
    char programPath[4096];
    const ssize_t length = readlink("/proc/self/exe", programPath, sizeof programPath - 1);
    const QString programDir = length > 0
        ? QFileInfo(QString::fromLocal8Bit(programPath, int(length))).absolutePath()
        : QString();
    const QString setting = ConfigFile(ConfigFile::defaultPaths(programDir)).effectiveValue(QStringLiteral("video.output"));
    Wanted wanted = Wanted::Auto;
    // A bad --vo is reported by the command line's parser.
    if (!parse(videoOutputArgument(argc, argv), &wanted))
        parse(setting, &wanted);
    QString reason;
    const CorePlayerPictureOutput::Kind kind = choose(wanted, probe(), &reason);
    qCDebug(lcVideo).noquote() << "picture output" << CorePlayerPictureOutput::kindName(kind) << "-" << reason;
    CorePlayer::setDefaultOutput(kind);
    if (kind == CorePlayerPictureOutput::Kind::Raster && !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

// The whole run; the application object and everything under it are gone
// when it returns.
int runPlayer(int argc, char** argv)
{
    // Quiet unless asked: warnings and errors only. QT_LOGGING_RULES, read
    // after these rules, can still switch any category on.
    // The media library's own account of each input goes with them.
    if (!hasVerbose(argc, argv)) {
        QLoggingCategory::setFilterRules(QStringLiteral("zentavo.*.debug=false"));
        av_log_set_level(AV_LOG_WARNING);
    }

    choosePictureOutput(argc, argv);
    Application app(argc, argv);
    RunOptions run;
    if (!parseCommandLine(app.arguments(), &run))
        return 2;
    // Items opened while a player runs go to it (the file manager's "Open
    // with" or a double click), unless a window of their own is asked for;
    // a run to the end of one item always has its own.
    if (!run.start.items.isEmpty() && !run.newWindow && !run.quitAtEnd
        && MprisService::handOver(run.start.items, run.start.startSeconds, run.start.volume))
        return 0;
    quitEventLoopOnTerminationSignals();
    for (int i = 0; i < argc; ++i)
        qCDebug(lcApp) << "argv[" << i << "]=" << CorePlayerAddress::masked(QString::fromLocal8Bit(argv[i]));

    // The window goes before the application object: its destructor still
    // writes state through the application's store.
    auto* window = new MainWindow(run.start);
    if (run.quitAtEnd) {
        // The end of the item ends the program: nothing else is played.
        CorePlayer* player = window->player();
        window->setPlayNextAtEnd(false);
        auto quit = [] { QCoreApplication::exit(0); };
        QObject::connect(player, &CorePlayer::playFinished, &app, quit, Qt::QueuedConnection);
        QObject::connect(player, &CorePlayer::openFailed, &app, [] { QCoreApplication::exit(1); },
                         Qt::QueuedConnection);
        QObject::connect(player, &CorePlayer::playFailed, &app, [] { QCoreApplication::exit(1); },
                         Qt::QueuedConnection);
        // Nothing chosen to play (an argument that is not playable, no last
        // item): there is no end to wait for.
        QObject::connect(window, &MainWindow::startUpFinished, &app, [](bool playing) {
            if (!playing)
                QCoreApplication::exit(1);
        });
    }
    // Media keys and the desktop's media widgets reach the player here.
    (new MprisService(window, window->playbackMonitor(), window))->registerOnBus();
    if (run.fullScreen)
        window->showFullScreen();
    else
        window->show();
    qCDebug(lcApp) << "main threadID:" << QThread::currentThread();
    const int code = app.exec();
    delete window;
    if (run.statistics) {
        std::fprintf(stderr, "%s\n", qPrintable(CorePlayerStatistics::instance().line()));
        std::fflush(stderr);
    }
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    corePlayerEndProcess(runPlayer(argc, argv));
}
