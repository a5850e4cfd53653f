#include "programdock.h"

#include <QLabel>

ProgramDock::ProgramDock(QWidget* parent)
    : QDockWidget(tr("Programs"), parent)
{
    setObjectName(QStringLiteral("ProgramDock"));
    setWidget(new QLabel(this));
    hide();
}
