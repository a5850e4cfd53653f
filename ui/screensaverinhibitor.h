#pragma once

#include <QObject>

// Keeps the screen saver away while a picture plays, through the desktop's
// org.freedesktop.ScreenSaver service on the session bus.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit ScreenSaverInhibitor(QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Takes or releases the inhibition; nothing when it already is so, or
    // when there is no such service.
    void setInhibited(bool inhibited);
    bool isInhibited() const { return m_inhibited; }

private:
    bool m_inhibited = false;
    uint m_cookie = 0;
};
