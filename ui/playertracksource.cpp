#include "playertracksource.h"

#include "coreplayer.h"

namespace {

AVMediaType mediaType(TrackKind kind)
{
    switch (kind) {
    case TrackKind::Audio:
        return AVMEDIA_TYPE_AUDIO;
    case TrackKind::Video:
        return AVMEDIA_TYPE_VIDEO;
    case TrackKind::Subtitle:
        break;
    }
    return AVMEDIA_TYPE_SUBTITLE;
}

} // namespace

QList<TrackMenuEntry> PlayerTrackSource::tracks(TrackKind kind)
{
    QList<TrackMenuEntry> entries;
    const QVector<CorePlayer::Track> tracks = m_player->tracks(mediaType(kind));
    for (const CorePlayer::Track& track : tracks)
        entries.append({track.index, track.label(), track.current});
    return entries;
}

void PlayerTrackSource::selectTrack(TrackKind kind, int index)
{
    // "Off" hides a loaded subtitle file too; a stream picked is drawn in
    // front of it.
    if (kind == TrackKind::Subtitle && index < 0)
        m_player->showSubtitleFile(false);
    m_player->selectTrack(mediaType(kind), index);
}

bool PlayerTrackSource::canLoadSubtitleFile()
{
    // Subtitles are drawn over the picture.
    return !m_player->tracks(AVMEDIA_TYPE_VIDEO).isEmpty();
}

void PlayerTrackSource::loadSubtitleFile(const QString& path)
{
    m_player->loadSubtitleFile(path);
}
