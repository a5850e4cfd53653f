#pragma once

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>

// A child that is killed when the test process dies (a ctest timeout, a
// crash): nothing a test started is left behind on the shared servers.
class ChildProcess : public QProcess
{
protected:
    void setupChildProcess() override { prctl(PR_SET_PDEATHSIG, SIGKILL); }
};
