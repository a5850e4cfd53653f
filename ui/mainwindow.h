#pragma once

#include <QMainWindow>

// The player's top-level window. For now it only frames an empty picture
// area; the player, the program dock and the control bar move in as they
// are built.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
};
