#include "application.h"
#include "mainwindow.h"
#include "unixsignals.h"

#include <QDebug>
#include <QThread>

int main(int argc, char** argv)
{
    Application app(argc, argv);
    quitEventLoopOnTerminationSignals();
    for (int i = 0; i < argc; ++i)
        qDebug() << "argv[" << i << "]=" << argv[i];

    // The window goes before the application object: its destructor still
    // writes state through the application's store.
    auto* window = new MainWindow;
    window->show();
    qDebug() << "main threadID:" << QThread::currentThread();
    const int code = app.exec();
    delete window;
    return code;
}
