/*
 * Keeps up to two libass tracks, one fed by stream events and one built from a file's script, and
 * draws the one in force into an RGBA image. Every change to a track is made under m_lock and
 * raises m_changed; changes that must repaint whatever libass reports also raise m_dirty. Tracks
 * and renderers that were replaced are taken out under the lock and freed after it is released, so
 * the drawing thread is not held up by the freeing. Nothing is drawn until prepare() has made a
 * renderer. The playback number ties a file script to the playback it was loaded for.
 */
#include "coreplayer_textsubtitles.h"

#include "coreplayer_ffmpeg.h"
#include "logging.h"

#include <QDebug>

extern "C" {
#include <ass/ass.h>
}

#include <cmath>
#include <cstdarg>

namespace {

// A text event whose end the stream does not say stays this long.
constexpr int64_t kUnknownDurationMs = 5000;

void libassMessage(int level, const char* format, va_list args, void*)
{
    // 0 fatal ... 4 information (which font was picked) ... 7 debug.
    if (level > 4)
        return;
    qCDebug(lcVideo).noquote() << "libass:" << QString::vasprintf(format, args);
}

// Text of a plain-text rectangle as the Text field of a dialogue line.
QByteArray plainTextFields(const char* text)
{
    // The order matters: backslashes are doubled before the braces get theirs, and line breaks
    // come last so that the backslash of "\N" stays single. "\r\n" goes before "\n" so that it
    // gives one break, not a stray "\r" and a break.
    QByteArray escaped(text);
    escaped.replace('\\', "\\\\").replace('{', "\\{").replace('}', "\\}");
    escaped.replace("\r\n", "\\N").replace('\n', "\\N");
    return "0,Default,,0,0,0,," + escaped;
}

// Lays one list of libass images over a premultiplied RGBA image; returns
// the part it drew on.
QRect blend(QImage& target, const ASS_Image* images)
{
    QRect box;
    const QRect bounds = target.rect();
    for (const ASS_Image* image = images; image; image = image->next) {
        // The lowest byte of a libass colour is transparency, not opacity: 0 there means fully
        // opaque.
        const int alpha = 255 - int(image->color & 0xFF);
        const QRect area = QRect(image->dst_x, image->dst_y, image->w, image->h) & bounds;
        if (alpha == 0 || area.isEmpty())
            continue;
        const int red = int(image->color >> 24);
        const int green = int((image->color >> 16) & 0xFF);
        const int blue = int((image->color >> 8) & 0xFF);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            // Where the image was clipped, reading starts as far into its bitmap: with dst_x at -3
            // the area begins at 0 and the first three columns are passed over.
            const unsigned char* coverage =
                image->bitmap + (y - image->dst_y) * image->stride + (area.left() - image->dst_x);
            uchar* pixel = target.scanLine(y) + area.left() * 4;
            for (int x = 0; x < area.width(); ++x, pixel += 4) {
                // Coverage times opacity, rounded to the nearest: coverage 128 at full opacity
                // gives 128.
                const int k = (coverage[x] * alpha + 127) / 255;
                if (k == 0)
                    continue;
                // The "over" operation for premultiplied pixels: white with k = 128 on a
                // transparent pixel stores 128 in all four channels. Later images of the list lie
                // over earlier ones.
                const int keep = 255 - k;
                pixel[0] = uchar((red * k + pixel[0] * keep + 127) / 255);
                pixel[1] = uchar((green * k + pixel[1] * keep + 127) / 255);
                pixel[2] = uchar((blue * k + pixel[2] * keep + 127) / 255);
                pixel[3] = uchar(k + (pixel[3] * keep + 127) / 255);
            }
        }
        box |= area;
    }
    return box;
}

// An empty area has its bottom above its top, so the loop does not run.
void clear(QImage& image, const QRect& area)
{
    const QRect part = area & image.rect();
    for (int y = part.top(); y <= part.bottom(); ++y)
        std::fill_n(image.scanLine(y) + part.left() * 4, part.width() * 4, uchar(0));
}

} // namespace

CorePlayerTextSubtitles::CorePlayerTextSubtitles()
    : m_library(ass_library_init())
{
    if (m_library)
        ass_set_message_cb(m_library, libassMessage, nullptr);
}

CorePlayerTextSubtitles::~CorePlayerTextSubtitles()
{
    // The tracks and the renderer were made from the library, so it goes last.
    ass_free_track(m_streamTrack);
    ass_free_track(m_fileTrack);
    if (m_renderer)
        ass_renderer_done(m_renderer);
    if (m_library)
        ass_library_done(m_library);
}

void CorePlayerTextSubtitles::appendEvents(const AVSubtitle& sub, QVector<TextSubtitleEvent>* events)
{
    if (sub.format == 0)
        return;
    // Microseconds become milliseconds, and a subtitle without a time counts from 0. With pts
    // 2000000, start 500 and end 3000 the event starts at 2500 and lasts 2500.
    const int64_t base = sub.pts == AV_NOPTS_VALUE ? 0 : sub.pts / 1000;
    TextSubtitleEvent event;
    event.startMs = base + sub.start_display_time;
    // An end that is not after the start, or is the largest 32-bit value, counts as unknown and
    // gives 5000 ms.
    const bool endKnown = sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX;
    event.durationMs = endKnown ? int64_t(sub.end_display_time) - sub.start_display_time : kUnknownDurationMs;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* rect = sub.rects[i];
        if (rect->type == SUBTITLE_ASS && rect->ass) {
            // "ReadOrder,Layer,...": the order is given here, anew.
            const QByteArray line(rect->ass);
            // "7,0,Default,,0,0,0,,Hi" is kept as "0,Default,,0,0,0,,Hi"; a line without a comma
            // has no fields to keep.
            const int comma = line.indexOf(',');
            if (comma < 0)
                continue;
            event.fields = line.mid(comma + 1);
        } else if (rect->type == SUBTITLE_TEXT && rect->text) {
            event.fields = plainTextFields(rect->text);
        } else {
            continue;
        }
        events->append(event);
    }
}

uint64_t CorePlayerTextSubtitles::reset()
{
    ass_track* stream;
    ass_track* file;
    uint64_t playback;
    {
        QMutexLocker locker(&m_lock);
        stream = m_streamTrack;
        file = m_fileTrack;
        m_streamTrack = m_fileTrack = nullptr;
        m_streamEventKeys.clear();
        m_streamOrder = m_fileOrder = 0;
        // Orders 1 and 2 stay reserved for a stream opened with the medium and a file found beside
        // it; the first explicit choice gets 3.
        m_order = 2;
        m_fileHidden = false;
        m_dirty = true;
        m_changed = true;
        // Raised under the same lock that setFileScript() compares it under, so a late script
        // cannot slip in between the clearing and the new number.
        playback = ++m_playback;
        countTracks();
    }
    ass_free_track(stream);
    ass_free_track(file);
    return playback;
}

void CorePlayerTextSubtitles::prepare()
{
    // Callers on different threads take turns here, which also guards m_addedFonts; m_lock is held
    // only for the short exchanges.
    QMutexLocker preparing(&m_prepareLock);
    if (!m_library)
        return;
    QVector<TextSubtitleFont> fonts;
    bool ready;
    {
        QMutexLocker locker(&m_lock);
        fonts.swap(m_pendingFonts);
        ready = m_renderer != nullptr;
    }
    bool added = false;
    for (const TextSubtitleFont& font : qAsConst(fonts)) {
        // Fonts are told apart by name alone and stay in the library across playbacks, so a name
        // seen before is not added again.
        if (font.name.isEmpty() || m_addedFonts.contains(font.name))
            continue;
        ass_add_font(m_library, font.name.constData(), font.data.constData(), font.data.size());
        m_addedFonts.insert(font.name);
        added = true;
    }
    // A renderer is rebuilt only if there is none yet or a new font came in.
    if (ready && !added)
        return;
    // A renderer of its own while the fonts are read: the one in use goes
    // on drawing meanwhile.
    ASS_Renderer* fresh = ass_renderer_init(m_library);
    // On failure the renderer in use, if there is one, stays.
    if (!fresh)
        return;
    ass_set_fonts(fresh, nullptr, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    ASS_Renderer* old;
    {
        QMutexLocker locker(&m_lock);
        old = m_renderer;
        m_renderer = fresh;
        // The new renderer has not been told any sizes; an empty storage size makes draw() set
        // them.
        m_storage = QSize();
        m_dirty = true;
        m_changed = true;
    }
    // render() holds m_lock for the whole drawing and the exchange was made under it, so nothing
    // draws with the old renderer any more.
    if (old)
        ass_renderer_done(old);
}

// Returns null without a library or when libass makes no track. The caller owns the result until
// it is stored in a member.
ass_track* CorePlayerTextSubtitles::newTrack(const QByteArray& header)
{
    if (!m_library)
        return nullptr;
    ASS_Track* track = ass_new_track(m_library);
    if (!track)
        return nullptr;
    if (!header.isEmpty()) {
        // libass takes a writable buffer, so it gets a copy and the caller's header stays as it
        // was.
        QByteArray copy = header;
        ass_process_codec_private(track, copy.data(), copy.size());
    }
    return track;
}

// Call with m_lock held after either track pointer changes; the atomic count lets hasTracks()
// answer without the lock.
void CorePlayerTextSubtitles::countTracks()
{
    m_trackCount = (m_streamTrack ? 1 : 0) + (m_fileTrack ? 1 : 0);
}

void CorePlayerTextSubtitles::openStreamTrack(const QByteArray& header, const QVector<TextSubtitleFont>& fonts,
                                              bool chosen)
{
    ASS_Track* track = newTrack(header);
    ASS_Track* old;
    {
        QMutexLocker locker(&m_lock);
        old = m_streamTrack;
        m_streamTrack = track;
        // The keys describe events of the old track; left in place, they would keep the same
        // events out of the new one.
        m_streamEventKeys.clear();
        m_readOrder = 0;
        // Opened with the medium: a file found beside it goes before it.
        m_streamOrder = chosen ? ++m_order : 1;
        // Only queued here: the next prepare() hands them to libass.
        m_pendingFonts += fonts;
        m_dirty = true;
        m_changed = true;
        countTracks();
    }
    ass_free_track(old);
}

void CorePlayerTextSubtitles::closeStreamTrack()
{
    ASS_Track* old;
    {
        QMutexLocker locker(&m_lock);
        old = m_streamTrack;
        m_streamTrack = nullptr;
        m_streamEventKeys.clear();
        m_streamOrder = 0;
        m_dirty = true;
        m_changed = true;
        countTracks();
    }
    ass_free_track(old);
}

void CorePlayerTextSubtitles::addStreamEvents(const QVector<TextSubtitleEvent>& events)
{
    QMutexLocker locker(&m_lock);
    // Events that arrive after the track was closed are dropped.
    if (!m_streamTrack)
        return;
    for (const TextSubtitleEvent& event : events) {
        // The decoder numbers its events from 0 again after every seek: the
        // event itself tells whether it is held already.
        const QByteArray key =
            QByteArray::number(qlonglong(event.startMs)) + ',' + QByteArray::number(qlonglong(event.durationMs))
            + ',' + event.fields;
        if (m_streamEventKeys.contains(key))
            continue;
        m_streamEventKeys.insert(key);
        m_changed = true;
        // libass ignores a chunk whose ReadOrder the track already holds, so the number comes from
        // a counter that runs on across seeks.
        QByteArray chunk = QByteArray::number(m_readOrder++) + ',' + event.fields;
        ass_process_chunk(m_streamTrack, chunk.data(), chunk.size(), event.startMs, event.durationMs);
    }
}

bool CorePlayerTextSubtitles::setFileScript(const TextSubtitleScript& script, uint64_t playback, bool chosen)
{
    // Built before it is shown, so drawing goes on meanwhile.
    ASS_Track* track = newTrack(script.header);
    if (!track)
        return false;
    int readOrder = 0;
    for (const TextSubtitleEvent& event : script.events) {
        QByteArray chunk = QByteArray::number(readOrder++) + ',' + event.fields;
        ass_process_chunk(track, chunk.data(), chunk.size(), event.startMs, event.durationMs);
    }
    ASS_Track* old;
    {
        QMutexLocker locker(&m_lock);
        // The playback may have ended while the track was built. The refused track then takes the
        // place of the old one, so the single free below releases whichever is not in use, and the
        // result tells which it was.
        if (playback != m_playback) {
            old = track;
        } else {
            old = m_fileTrack;
            m_fileTrack = track;
            // A found file gets 2: it beats the stream opened with the medium (1) but not one
            // cycled to (3 or more).
            m_fileOrder = chosen ? ++m_order : 2;
            m_fileHidden = false;
            m_dirty = true;
            m_changed = true;
            countTracks();
        }
    }
    ass_free_track(old);
    return old != track;
}

bool CorePlayerTextSubtitles::setFileShown(bool shown)
{
    QMutexLocker locker(&m_lock);
    if (!m_fileTrack)
        return false;
    // Showing counts as a new choice: if the stream was cycled to as 3, the file becomes 4. Hiding
    // leaves the order alone.
    if (shown)
        m_fileOrder = ++m_order;
    m_fileHidden = !shown;
    m_dirty = true;
    m_changed = true;
    return true;
}

// Call with m_lock held. A hidden file gives way to the stream even if that is null, and then
// nothing is drawn.
ass_track* CorePlayerTextSubtitles::activeTrack(bool* isFile) const
{
    *isFile = m_fileTrack && !m_fileHidden && (!m_streamTrack || m_fileOrder > m_streamOrder);
    return *isFile ? m_fileTrack : m_streamTrack;
}

CorePlayerTextSubtitles::Render CorePlayerTextSubtitles::render(double streamSeconds, double fileSeconds,
                                                                const QSize& frameSize, const QSize& storageSize,
                                                                QImage* image, QRect* changed)
{
    *changed = QRect();
    // The refresh thread must not wait here. When busy, *image is left untouched and *changed is
    // empty.
    if (!m_lock.tryLock())
        return Render::Busy;
    struct Unlocker {
        QMutex& mutex;
        ~Unlocker() { mutex.unlock(); }
    } unlocker{m_lock};
    const Render result = draw(streamSeconds, fileSeconds, frameSize, storageSize, changed);
    // Shared only now that it is drawn: drawing on a shared image would
    // draw on a copy.
    *image = m_image;
    return result;
}

CorePlayerTextSubtitles::Render CorePlayerTextSubtitles::draw(double streamSeconds, double fileSeconds,
                                                              const QSize& frameSize, const QSize& storageSize,
                                                              QRect* changed)
{
    bool redraw = m_dirty;
    // Cleared before drawing and under the lock, so a change made after this call raises it again.
    // New events raise only this flag, not m_dirty: libass itself reports whether they alter the
    // picture.
    m_changed = false;
    if (m_image.size() != frameSize) {
        m_image = frameSize.isEmpty() ? QImage() : QImage(frameSize, QImage::Format_RGBA8888_Premultiplied);
        m_image.fill(0);
        m_drawn = QRect();
        // Forces the sizes to be set below, since the renderer must learn the new frame size even
        // if the storage size is the same.
        m_storage = QSize();
        redraw = true;
    }
    if (m_image.isNull())
        return Render::Unchanged;

    bool isFile = false;
    ASS_Track* track = activeTrack(&isFile);
    const double seconds = isFile ? fileSeconds : streamSeconds;
    // With nothing to draw, the last text is erased once and reported; later calls then find
    // m_drawn empty and report no change.
    if (!m_renderer || !track || std::isnan(seconds)) {
        m_dirty = false;
        if (m_drawn.isEmpty())
            return Render::Unchanged;
        clear(m_image, m_drawn);
        *changed = m_drawn;
        m_drawn = QRect();
        return Render::Changed;
    }
    if (m_storage != storageSize) {
        ass_set_frame_size(m_renderer, frameSize.width(), frameSize.height());
        ass_set_storage_size(m_renderer, storageSize.width(), storageSize.height());
        m_storage = storageSize;
        redraw = true;
    }
    int change = 0;
    const long long now = std::llround(seconds * 1000);
    const ASS_Image* images = ass_render_frame(m_renderer, track, now, &change);
    // libass compares only with its own previous frame, so a zero is not enough when the image is
    // new or the track was switched.
    if (!redraw && change == 0)
        return Render::Unchanged;
    m_dirty = false;
    clear(m_image, m_drawn);
    // The part to send covers both the old and the new text, so that the pixels the old text left
    // are cleared on the screen too.
    const QRect drawn = blend(m_image, images);
    *changed = m_drawn | drawn;
    m_drawn = drawn;
    return changed->isEmpty() ? Render::Unchanged : Render::Changed;
}

QStringList CorePlayerTextSubtitles::eventTexts(Source source)
{
    // Waits for the lock, unlike render(). The texts are copied out, so they outlive the track.
    QMutexLocker locker(&m_lock);
    const ASS_Track* track = source == Source::Stream ? m_streamTrack : m_fileTrack;
    QStringList texts;
    if (!track)
        return texts;
    for (int i = 0; i < track->n_events; ++i)
        texts << QString::fromUtf8(track->events[i].Text);
    return texts;
}
