#include "mainwindow.h"

#include <QCoreApplication>
#include <QPalette>
#include <QWidget>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Zentavo ") + QCoreApplication::applicationVersion());

    auto* picture = new QWidget(this);
    picture->setObjectName(QStringLiteral("PictureArea"));
    picture->setAutoFillBackground(true);
    QPalette palette = picture->palette();
    palette.setColor(QPalette::Window, Qt::black);
    picture->setPalette(palette);
    setCentralWidget(picture);
    resize(960, 540);
}
