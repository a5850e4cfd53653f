#pragma once

// While alive, the calling thread obeys file permissions even when it runs
// as root: the capabilities that override them are dropped from its
// effective set (and put back on destruction). Lets a test make a folder
// read-only and mean it.
class ObeyFilePermissions
{
public:
    ObeyFilePermissions();
    ~ObeyFilePermissions();
    ObeyFilePermissions(const ObeyFilePermissions&) = delete;
    ObeyFilePermissions& operator=(const ObeyFilePermissions&) = delete;

    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    unsigned m_savedEffective[2] = {0, 0};
};
