#pragma once

#include "trackmenu.h"

class CorePlayer;

// The track menus' view of the player: the streams of the open medium and
// the same exact switch the keys make.
class PlayerTrackSource : public TrackSource
{
public:
    explicit PlayerTrackSource(CorePlayer* player) : m_player(player) {}

    QList<TrackMenuEntry> tracks(TrackKind kind) override;
    void selectTrack(TrackKind kind, int index) override;
    bool canLoadSubtitleFile() override;
    void loadSubtitleFile(const QString& path) override;

private:
    CorePlayer* m_player;
};
