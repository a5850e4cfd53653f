#pragma once

#include <QString>

// Tells whether the player ended cleanly the last time, with any number of
// players running at once. Each running player keeps a file of its own in
// state/running and holds a lock on it for as long as it runs; the lock
// goes with the process, also when it crashes or is killed. A file there
// that nobody holds was left by a player that did not end cleanly.
//
// Before these files there was one marker, state/normal_shutdown, present
// after a clean exit and removed by every start. It is still read once, the
// first time the folder state/running does not exist yet.
class RunMarker
{
public:
    explicit RunMarker(const QString& stateFolder);
    ~RunMarker(); // the clean end, if end() was not called

    // Takes away the files of players that ended without cleaning up (and
    // the old marker), then puts down this run's own. Returns true when a
    // player before this one did not end cleanly.
    bool begin();
    // This run ends cleanly: its file goes.
    void end();

    QString fileName() const { return m_path; }

private:
    bool earlierRunCrashed();

    QString m_stateFolder;
    QString m_path;
    int m_fd = -1;
};
