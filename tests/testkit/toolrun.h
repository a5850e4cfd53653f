#pragma once

#include <QString>
#include <QStringList>

// Runs a command-line tool to its end (at most timeoutMs) and returns its
// standard output, trimmed. *ok: whether it ran and exited with status 0.
QString runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr,
                int timeoutMs = 10000);
