#pragma once

#include <QDockWidget>

// The dock on the left that holds the program list. For now it only frames
// the place; the list itself moves in with the program list.
class ProgramDock : public QDockWidget
{
    Q_OBJECT

public:
    explicit ProgramDock(QWidget* parent = nullptr);
};
