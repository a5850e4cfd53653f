#pragma once

#include "programlist_item.h"

#include <QMetaType>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class ProgramListFiles;

// A channel as zapping sees it: an entry of the IPTV list or of the
// favourites, and where it stands there.
struct ZapChannel {
    enum Source { NoSource, Iptv, Favorites };

    Source source = NoSource;
    // Its place in the list of its source.
    int position = -1;
    ProgramListItem item;
    // The number it is known by (see ProgramListFiles::channelNumber); 0
    // when it has none (a favourite that is not in the IPTV list).
    int number = 0;

    bool isValid() const { return source != NoSource; }
};
Q_DECLARE_METATYPE(ZapChannel)

// Changing channels as on a television, without a window: next and previous
// within the list the channel was chosen from (its group of the IPTV list,
// or the favourites, in the order the dock shows them), wrapping at the
// ends; a number typed digit by digit; back to the channel watched before.
//
// A key held only moves the selection: the channel selected opens when the
// key is released, so that running through fifty channels connects to the
// last one only. A press of its own opens on its release (kReleaseGraceMs
// after it); presses that follow an opening within settleMs, and steps
// without a key, open settleMs after the last of them. A typed number opens numberMs after its
// last digit, or at once when it is committed.
//
// The lists are read where they are kept, every time: a list replaced or
// edited meanwhile is seen as it is now.
class ChannelZapper : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSettleMs = 400;
    // From a key's release to the opening of a channel selected by one
    // press: longer than the gap between a held key's repeats.
    static constexpr int kReleaseGraceMs = 150;
    static constexpr int kNumberMs = 1500;
    static constexpr int kMaxDigits = 5;

    explicit ChannelZapper(const ProgramListFiles& lists, QObject* parent = nullptr);

    void setDelays(int settleMs, int numberMs);

    // The entry at position of a source's list is about to be played: what
    // plays next with its address was chosen there (the dock's choice).
    void chosenFrom(ZapChannel::Source source, int position);
    // Something is being played (every play request goes through here):
    // when it is a channel it becomes the current one, and the channel
    // before it is remembered for back().
    void playStarted(const QString& url);

    // What plays is a channel of the IPTV list or the favourites.
    bool channelPlaying() const { return m_playingChannel; }
    const ZapChannel& current() const { return m_current; }
    const ZapChannel& previous() const { return m_previous; }
    // The channel selected and not opened yet.
    const ZapChannel& pending() const { return m_pending; }

    // Moves the selection delta channels on (negative: back) from the one
    // selected, or from the one playing; false when no channel plays.
    bool step(int delta);
    // While a key is held the selection only moves; it opens on the
    // release, or settleMs after it when a channel opened just before.
    void holdKey();
    void releaseKey();
    bool keyHeld() const { return m_held; }
    // Plays the channel watched before the current one; again, the one
    // before that (the two take turns). When what plays is not a channel,
    // the last channel watched. False when there is none.
    bool back();

    // A digit of a channel number; the number opens numberMs after the
    // last one, or at commitNumber().
    void typeDigit(int digit);
    // Takes the last digit back; the entry ends when none is left.
    void eraseDigit();
    void commitNumber();
    void cancelNumber();
    bool numberPending() const { return !m_digits.isEmpty(); }
    QString digits() const { return m_digits; }

    // The IPTV channel shown with this number, or -1. Lists that number
    // their channels per group (per country, say) give a number many
    // times: the channel of `group` goes first, then the first in list
    // order.
    int positionOfNumber(int number, const QString& group = QString()) const;
    ZapChannel channelAt(ZapChannel::Source source, int position) const;
    // The channel delta places on from `from` in its list, as the dock
    // shows it (favourites newest first; a channel of the IPTV list among
    // those of its group), wrapping at the ends. Invalid when `from` is no
    // longer in its list.
    ZapChannel neighbour(const ZapChannel& from, int delta) const;
    // The channel with this address: in the IPTV list, else in the
    // favourites; invalid when neither holds it.
    ZapChannel find(const QString& url) const;

Q_SIGNALS:
    // The selection moved (or a channel was chosen by number or back): what
    // the banner shows before the channel opens.
    void selected(const ZapChannel& channel);
    // Asks for a channel to be played.
    void playRequested(const QString& name, const QString& url);
    // The digits typed so far; empty when the entry ended.
    void numberChanged(const QString& digits);
    // No channel has the number typed: nothing changes.
    void numberUnknown(int number);

private:
    const QList<ProgramListItem>& listOf(ZapChannel::Source source) const;
    // The channel as its list holds it now: found again by address when it
    // moved; invalid when it is gone.
    ZapChannel located(const ZapChannel& channel) const;
    void request(const ZapChannel& channel);
    void openPending();
    void clearPending();

    const ProgramListFiles& m_lists;
    QTimer m_settleTimer;
    QTimer m_releaseTimer;
    // Since the last channel was asked for: a press soon after waits.
    QElapsedTimer m_sinceRequest;
    QTimer m_numberTimer;
    ZapChannel m_current;
    ZapChannel m_previous;
    ZapChannel m_pending;
    // Where the next play of its address comes from.
    ZapChannel m_expected;
    bool m_playingChannel = false;
    bool m_held = false;
    QString m_digits;
};
