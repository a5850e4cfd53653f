#include "application.h"
#include "coreplayer_statistics.h"
#include "mainwindow.h"
#include "unixsignals.h"

#include <QDebug>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Options for running the player unattended (benchmarks, scripts). They are
// taken out of the arguments before the window reads what to play.
struct RunOptions {
    // Exit once the item ends (or cannot be played) instead of going on.
    bool quitAtEnd = false;
    // At exit, one line of playback statistics on the standard error.
    bool statistics = false;
};

RunOptions takeRunOptions(int& argc, char** argv)
{
    RunOptions options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quit-at-end"))
            options.quitAtEnd = true;
        else if (!std::strcmp(argv[i], "--stats"))
            options.statistics = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const RunOptions run = takeRunOptions(argc, argv);
    Application app(argc, argv);
    quitEventLoopOnTerminationSignals();
    for (int i = 0; i < argc; ++i)
        qDebug() << "argv[" << i << "]=" << argv[i];

    // The window goes before the application object: its destructor still
    // writes state through the application's store.
    auto* window = new MainWindow;
    if (run.quitAtEnd) {
        // The end of the item ends the program: nothing else is played.
        CorePlayer* player = window->player();
        QObject::disconnect(player, &CorePlayer::playFinished, window, &MainWindow::on_playFinished);
        auto quit = [] { QCoreApplication::exit(0); };
        QObject::connect(player, &CorePlayer::playFinished, &app, quit, Qt::QueuedConnection);
        QObject::connect(player, &CorePlayer::openFailed, &app, [] { QCoreApplication::exit(1); },
                         Qt::QueuedConnection);
        QObject::connect(player, &CorePlayer::playFailed, &app, [] { QCoreApplication::exit(1); },
                         Qt::QueuedConnection);
    }
    window->show();
    qDebug() << "main threadID:" << QThread::currentThread();
    // Nothing chosen to play (an argument that is not playable, no last
    // item): there is no end to wait for.
    const int code = run.quitAtEnd && window->currentPlayURL().isEmpty() ? 1 : app.exec();
    delete window;
    if (run.statistics) {
        std::fprintf(stderr, "%s\n", qPrintable(CorePlayerStatistics::instance().line()));
        std::fflush(stderr);
    }
    return code;
}
