/*
 * Turns key steps, typed numbers and "back" into requests to play a channel. A step stores its
 * target in m_pending; a timer leads to openPending(), and request() notes the channel in
 * m_expected and emits playRequested. m_current and m_previous change only in playStarted(), which
 * has to be called once playback is asked for, or later steps and back() work from the old
 * channel. A waiting selection and a half-typed number exclude each other: step() cancels the
 * digits, typeDigit() drops the selection.
 */
#include "channelzapper.h"

#include "logging.h"
#include "programlist_files.h"

#include <QDebug>

ChannelZapper::ChannelZapper(const ProgramListFiles& lists, QObject* parent)
    : QObject(parent)
    , m_lists(lists)
{
    // Lets a ZapChannel travel through queued signal connections, which look its type up at run
    // time.
    qRegisterMetaType<ZapChannel>();
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    m_numberTimer.setSingleShot(true);
    m_numberTimer.setInterval(kNumberMs);
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(kReleaseGraceMs);
    connect(&m_settleTimer, &QTimer::timeout, this, &ChannelZapper::openPending);
    // Both timers end in openPending(), which empties m_pending, so a second timeout finds nothing
    // to open.
    connect(&m_releaseTimer, &QTimer::timeout, this, &ChannelZapper::openPending);
    connect(&m_numberTimer, &QTimer::timeout, this, &ChannelZapper::commitNumber);
}

void ChannelZapper::setDelays(int settleMs, int numberMs)
{
    // This interval is also the threshold releaseKey() compares with; the release grace keeps its
    // constant.
    m_settleTimer.setInterval(settleMs);
    m_numberTimer.setInterval(numberMs);
}

// Anything but Favorites yields the IPTV list, so callers rule out NoSource first.
const QList<ProgramListItem>& ChannelZapper::listOf(ZapChannel::Source source) const
{
    return source == ZapChannel::Favorites ? m_lists.favorites() : m_lists.iptvChannels();
}

ZapChannel ChannelZapper::channelAt(ZapChannel::Source source, int position) const
{
    ZapChannel channel;
    if (source == ZapChannel::NoSource)
        return channel;
    const QList<ProgramListItem>& list = listOf(source);
    if (position < 0 || position >= list.size())
        return channel;
    channel.source = source;
    channel.position = position;
    channel.item = list.at(position);
    if (source == ZapChannel::Iptv) {
        channel.number = ProgramListFiles::channelNumber(list, position);
        return channel;
    }
    // A favourite goes by the number of the same channel in the IPTV list.
    const QList<ProgramListItem>& channels = m_lists.iptvChannels();
    for (int at = 0; at < channels.size(); ++at) {
        if (channels.at(at).url == channel.item.url) {
            channel.number = ProgramListFiles::channelNumber(channels, at);
            return channel;
        }
    }
    // No IPTV entry has this address: the number stored with the favourite itself is used.
    channel.number = channel.item.number;
    return channel;
}

ZapChannel ChannelZapper::find(const QString& url) const
{
    if (url.isEmpty())
        return ZapChannel();
    for (ZapChannel::Source source : {ZapChannel::Iptv, ZapChannel::Favorites}) {
        const QList<ProgramListItem>& list = listOf(source);
        for (int position = 0; position < list.size(); ++position) {
            if (list.at(position).url == url)
                return channelAt(source, position);
        }
    }
    return ZapChannel();
}

ZapChannel ChannelZapper::located(const ZapChannel& channel) const
{
    if (!channel.isValid())
        return ZapChannel();
    const QList<ProgramListItem>& list = listOf(channel.source);
    // The remembered place is tried first, so that of two entries with the same address the chosen
    // one is kept; the search below would return the first.
    const int at = channel.position;
    if (at >= 0 && at < list.size() && list.at(at).url == channel.item.url)
        return channelAt(channel.source, at);
    for (int position = 0; position < list.size(); ++position) {
        if (list.at(position).url == channel.item.url)
            return channelAt(channel.source, position);
    }
    return ZapChannel();
}

ZapChannel ChannelZapper::neighbour(const ZapChannel& from, int delta) const
{
    const ZapChannel start = located(from);
    if (!start.isValid())
        return ZapChannel();
    const QList<ProgramListItem>& list = listOf(start.source);
    const int size = list.size();
    // The favourites show newest first: the one below is the older one.
    int direction = delta >= 0 ? 1 : -1;
    if (start.source == ZapChannel::Favorites)
        direction = -direction;
    int remaining = delta >= 0 ? delta : -delta;
    int position = start.position;
    // Only the channels of the same group are neighbours in the IPTV list;
    // the walk stops at the start again, so a group of one stays put.
    while (remaining > 0) {
        int next = position;
        // With groups A, B, A, B and a start at 0, one step forward skips 1 and lands on 2; a
        // second skips 3 and wraps to 0. Adding size keeps the sum from going negative: back from
        // 0 in a list of 4 gives (0 - 1 + 4) % 4 = 3. The list can't be empty here, as located()
        // found an entry in it.
        do {
            next = (next + direction + size) % size;
        } while (next != start.position && start.source == ZapChannel::Iptv
                 && list.at(next).group != start.item.group);
        position = next;
        --remaining;
    }
    return channelAt(start.source, position);
}

int ChannelZapper::positionOfNumber(int number, const QString& group) const
{
    if (number <= 0)
        return -1;
    const QList<ProgramListItem>& channels = m_lists.iptvChannels();
    int first = -1;
    for (int position = 0; position < channels.size(); ++position) {
        if (ProgramListFiles::channelNumber(channels, position) != number)
            continue;
        if (channels.at(position).group == group)
            return position;
        // If number 5 stands at position 4 in group A and at 20 in group B, asking for group B
        // gives 20 and for group C gives 4.
        if (first < 0)
            first = position;
    }
    return first;
}

void ChannelZapper::chosenFrom(ZapChannel::Source source, int position)
{
    m_expected = channelAt(source, position);
}

void ChannelZapper::playStarted(const QString& url)
{
    // Whatever was selected or half typed is dropped, or its timer would later replace what has
    // just started.
    clearPending();
    if (numberPending())
        cancelNumber();
    ZapChannel now;
    if (m_expected.isValid() && m_expected.item.url == url)
        now = located(m_expected);
    // Good for one play only, matching or not. Without it, an address held by both lists would be
    // taken from the IPTV list, which find() searches first.
    m_expected = ZapChannel();
    if (!now.isValid())
        now = find(url);
    m_playingChannel = now.isValid();
    // m_current stays as the last channel watched, which back() then returns to.
    if (!m_playingChannel)
        return;
    // Starting the same address again must not make the channel its own predecessor. After A then
    // B, back() plays A and leaves B as the previous one.
    if (m_current.item.url != now.item.url)
        m_previous = m_current;
    m_current = now;
    qCDebug(lcUi) << "channel" << now.number << now.item.name << "from"
                  << (now.source == ZapChannel::Favorites ? "the favourites" : "the IPTV list");
}

bool ChannelZapper::step(int delta)
{
    if (numberPending())
        cancelNumber();
    // Counting from the waiting selection lets quick steps add up before anything opens.
    const ZapChannel from = m_pending.isValid() ? m_pending : m_current;
    if (!m_playingChannel && !m_pending.isValid())
        return false;
    const ZapChannel to = neighbour(from, delta);
    if (!to.isValid())
        return false;
    m_pending = to;
    Q_EMIT selected(to);
    if (!m_held)
        m_settleTimer.start();
    return true;
}

void ChannelZapper::holdKey()
{
    m_held = true;
    // Stops an earlier selection from opening under the held key; m_pending stays, so the next
    // step goes on from it.
    m_settleTimer.stop();
    m_releaseTimer.stop();
}

void ChannelZapper::releaseKey()
{
    if (!m_held)
        return;
    m_held = false;
    if (!m_pending.isValid())
        return;
    // A press of its own opens as good as at once, as a dock choice does;
    // only presses that follow an opening closely are gathered, so that
    // tapping through channels connects to the last one. (The short grace
    // is for a held key whose repeats the window system did not mark: its
    // next press comes within it and the channel does not open.)
    if (!m_sinceRequest.isValid() || m_sinceRequest.elapsed() >= m_settleTimer.interval()) {
        // With the default 400 ms, a release 900 ms after the last request opens 150 ms later; one
        // 250 ms after it waits the full 400 ms below.
        m_releaseTimer.start();
        return;
    }
    m_settleTimer.start();
}

void ChannelZapper::openPending()
{
    if (!m_pending.isValid())
        return;
    // Copied and cleared before the request, since a directly connected slot may call
    // playStarted() or step() while the signal is still being emitted.
    const ZapChannel channel = m_pending;
    m_pending = ZapChannel();
    request(channel);
}

void ChannelZapper::clearPending()
{
    m_settleTimer.stop();
    m_releaseTimer.stop();
    m_pending = ZapChannel();
}

void ChannelZapper::request(const ZapChannel& channel)
{
    m_sinceRequest.start();
    // Set before the signal, so that a playStarted() called from within it already finds the
    // source and position.
    m_expected = channel;
    Q_EMIT playRequested(channel.item.name, channel.item.url);
}

bool ChannelZapper::back()
{
    clearPending();
    if (numberPending())
        cancelNumber();
    const ZapChannel& target = m_playingChannel ? m_previous : m_current;
    if (!target.isValid())
        return false;
    // Found again where it is now; a channel no list holds any more still
    // plays by its address.
    const ZapChannel now = located(target);
    // A copy, because target refers to m_previous or m_current, which playStarted() may overwrite
    // during request().
    const ZapChannel channel = now.isValid() ? now : target;
    Q_EMIT selected(channel);
    request(channel);
    return true;
}

void ChannelZapper::typeDigit(int digit)
{
    if (digit < 0 || digit > 9)
        return;
    clearPending();
    // Further digits are ignored but still restart the timer. Five digits reach 99999 at most, so
    // toInt() can't overflow.
    if (m_digits.size() < kMaxDigits)
        m_digits += QChar(QLatin1Char(char('0' + digit)));
    m_numberTimer.start();
    Q_EMIT numberChanged(m_digits);
}

void ChannelZapper::eraseDigit()
{
    if (m_digits.isEmpty())
        return;
    m_digits.chop(1);
    if (m_digits.isEmpty()) {
        m_numberTimer.stop();
    } else {
        m_numberTimer.start();
    }
    Q_EMIT numberChanged(m_digits);
}

void ChannelZapper::cancelNumber()
{
    m_numberTimer.stop();
    if (m_digits.isEmpty())
        return;
    m_digits.clear();
    Q_EMIT numberChanged(m_digits);
}

void ChannelZapper::commitNumber()
{
    m_numberTimer.stop();
    if (m_digits.isEmpty())
        return;
    // Leading zeros fall away: "007" looks up 7, while "0" ends in numberUnknown(0). The digits
    // are cleared before the request, so playStarted() finds no entry to cancel.
    const int number = m_digits.toInt();
    m_digits.clear();
    Q_EMIT numberChanged(m_digits);
    // The group of the channel watched goes first.
    const int position = positionOfNumber(number, m_current.isValid() ? m_current.item.group : QString());
    if (position < 0) {
        Q_EMIT numberUnknown(number);
        return;
    }
    const ZapChannel channel = channelAt(ZapChannel::Iptv, position);
    Q_EMIT selected(channel);
    request(channel);
}
