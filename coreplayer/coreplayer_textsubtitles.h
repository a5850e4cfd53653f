#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstdint>

struct ass_library;
struct ass_renderer;
struct ass_track;
struct AVSubtitle;

// One subtitle event as libass takes it from a stream: its time and the
// fields of an ASS dialogue line after ReadOrder ("Layer,Style,Name,
// MarginL,MarginR,MarginV,Effect,Text").
struct TextSubtitleEvent {
    int64_t startMs = 0;
    int64_t durationMs = 0;
    QByteArray fields;
};

// A whole subtitle script, as read from a file: the ASS header (styles,
// play resolution) and every event, in UTF-8.
struct TextSubtitleScript {
    QByteArray header;
    QVector<TextSubtitleEvent> events;
};

// A font the medium carries for its subtitles (a Matroska attachment).
struct TextSubtitleFont {
    QByteArray name;
    QByteArray data;
};

// Text subtitles (SRT, ASS, MP4 text, ... from the medium's packets or
// from a file) drawn with libass into a premultiplied RGBA image the size
// the picture is shown at. It knows nothing of OpenGL: whatever shows the
// picture lays the image over it.
//
// Two tracks: the medium's text subtitle stream (its header given when the
// reader opens the stream, its events added by the subtitle decoder as the
// packets are decoded, so seeking reads nothing again) and an external
// file (read and decoded once, off the GUI thread). One is drawn: the one
// chosen last. The stream opened with the medium gives way to a file found
// beside it; cycling to a stream, or loading a file, makes that one drawn.
//
// Threads: the reader announces and closes the stream track, the subtitle
// decoder adds its events, a loader sets the file track, the refresh
// thread renders; every one of them takes the lock only briefly, and the
// refresh thread only tries it. The slow part, reading the font
// configuration, happens in prepare(), under a lock of its own.
class CorePlayerTextSubtitles
{
public:
    enum class Source { Stream, File };
    enum class Render {
        Unchanged, // the image is what it was
        Changed,   // `changed` tells where it differs
        Busy,      // another thread holds the tracks: try again soon
    };

    CorePlayerTextSubtitles();
    ~CorePlayerTextSubtitles();
    CorePlayerTextSubtitles(const CorePlayerTextSubtitles&) = delete;
    CorePlayerTextSubtitles& operator=(const CorePlayerTextSubtitles&) = delete;

    // The events of a decoded subtitle of text (a bitmap one has none).
    // Its time is the subtitle's own (microseconds since the stream's zero).
    static void appendEvents(const AVSubtitle& sub, QVector<TextSubtitleEvent>* events);

    // A new playback (or none): both tracks go, and a file that a loader
    // started for the previous one is refused. Returns the new number.
    uint64_t reset();
    uint64_t playback() const { return m_playback; }

    // Makes the renderer ready to draw: reads the font configuration the
    // first time (which takes a while), and takes in the fonts announced
    // since. Never from the GUI or the refresh thread.
    void prepare();

    // Reader thread: the medium's text stream opens (header = the decoder's
    // subtitle header) or closes. chosen: by cycling, not at the open.
    void openStreamTrack(const QByteArray& header, const QVector<TextSubtitleFont>& fonts, bool chosen);
    void closeStreamTrack();
    // Subtitle decoder thread: events of the stream; those already held
    // (read again after a seek) are skipped.
    void addStreamEvents(const QVector<TextSubtitleEvent>& events);

    // A loader: the external file's script, for the given playback (false
    // when that one has ended). chosen: asked for by the user, not found
    // beside the medium.
    bool setFileScript(const TextSubtitleScript& script, uint64_t playback, bool chosen);

    // The file's track drawn or not, kept either way; shown, it goes before
    // the stream. False when there is no file.
    bool setFileShown(bool shown);

    bool hasTracks() const { return m_trackCount > 0; }
    // Something changed since the image was last drawn (a track, events):
    // a paused picture is drawn again.
    bool needsRedraw() const { return m_changed; }

    // Refresh thread: draws the track in force at the given times (seconds
    // on the stream's clock and on the file's, which starts with the
    // medium) into an image of frameSize for a picture stored at
    // storageSize. *image shares the internal image, valid until the next
    // call (copy it to keep it); *changed is the part to send again.
    Render render(double streamSeconds, double fileSeconds, const QSize& frameSize, const QSize& storageSize,
                  QImage* image, QRect* changed);

    // The Text field of every event libass holds for a track, in order
    // (what it was given to draw, after decoding).
    QStringList eventTexts(Source source);

private:
    Render draw(double streamSeconds, double fileSeconds, const QSize& frameSize, const QSize& storageSize,
                QRect* changed);
    ass_track* newTrack(const QByteArray& header);
    ass_track* activeTrack(bool* isFile) const;
    void countTracks();

    ass_library* m_library = nullptr;

    // Font configuration, attachments: prepare() only.
    QMutex m_prepareLock;
    QSet<QByteArray> m_addedFonts;

    mutable QMutex m_lock;
    ass_renderer* m_renderer = nullptr;
    QVector<TextSubtitleFont> m_pendingFonts;
    ass_track* m_streamTrack = nullptr;
    ass_track* m_fileTrack = nullptr;
    // Which track was chosen last (the larger number wins).
    uint64_t m_streamOrder = 0;
    uint64_t m_fileOrder = 0;
    uint64_t m_order = 2;
    bool m_fileHidden = false;
    QSet<QByteArray> m_streamEventKeys;
    int m_readOrder = 0;
    // The image and what it was drawn for.
    QImage m_image;
    QRect m_drawn;
    QSize m_storage;
    bool m_dirty = true;

    std::atomic<uint64_t> m_playback{0};
    std::atomic<int> m_trackCount{0};
    std::atomic<bool> m_changed{false};
};
