#pragma once

#include <QString>

// What a control says when the feature behind it is not in this version:
// it stays visible (and keeps its stored setting) but disabled, with this
// as its tooltip.
QString notAvailableText();
// A command's name with the remark that it does nothing yet.
QString notAvailableName(const QString& name);
