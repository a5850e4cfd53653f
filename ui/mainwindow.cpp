#include "mainwindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Zentavo ") + QCoreApplication::applicationVersion());

    // Until something plays, the picture area shows the logo on black.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("PictureArea"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QPixmap(QStringLiteral(":/share/images/logo")));
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    palette.setColor(QPalette::Window, Qt::black);
    picture->setPalette(palette);
    setCentralWidget(picture);
    resize(960, 540);
}
