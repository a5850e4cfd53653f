// The settings that have both a user and an application key, and how the
// value in force is found for each.

#include "configfile.h"

#include <QLatin1String>

namespace {

struct SettingRule {
    const char* key;
    int low;
    int high;
    // Used when neither the user's nor the application's value is valid.
    const char* fallback;
    // For a setting that takes one of some words ("a|b|c"): those words,
    // and low and high are unused.
    const char* choices = nullptr;
};

// A numeric setting outside [low, high] is treated as unset, so a bad user
// value falls back to the application's, and a bad application value to the
// fallback. On/off settings are 0..1.
const SettingRule kRules[] = {
    {"onscreenmessage.enable", 0, 1, "1"},
    {"onscreenmessage.clear_timeout_seconds", 1, 120, "3"},
    {"onscreenmessage.status_timeout_seconds", 1, 3600, "3"},
    {"onscreenmessage.xleft", 0, 200, "12"},
    {"onscreenmessage.ytop", 0, 200, "26"},
    {"onscreenmessage.line_margin", 1, 16, "1"},
    {"onscreenmessage.fontsize", 8, 256, "16"},
    {"onscreenmessage.channel_banner_seconds", 0, 60, "4"},
    {"audio.force_stereo_channels", 0, 1, "1"},
    {"audio.initial_volume", 0, 100, "100"},
    {"hwaccel.enable", 0, 1, "0"},
    {"auto_start_play", 0, 1, "1"},
    {"program_dock.auto_show", 0, 1, "0"},
    {"programdock.timeout", 1, 100, "3"},
    {"control_widget.show_timeout_seconds", 1, 900, "3"},
    {"control_widget.status_update_interval_msecondsd", 1, 1000, "100"},
    {"iptv.auto_download", 0, 1, "0"},
    // Lists are fetched conditionally, but a provider's list can be many
    // megabytes: hours apart by default, never less than 5 minutes.
    {"iptv.check_interval_seconds", 300, 604800, "21600"},
    // Provider accounts: their channels, films and series fetched again at
    // start-up when older than this.
    {"iptv.accounts.refresh_hours", 1, 168, "24"},
    // Programme guides: fetched conditionally, twice a day by default.
    {"epg.refresh_hours", 1, 168, "12"},
    // The cap of a guide once decompressed; the largest real ones are
    // about a gigabyte.
    {"epg.max_megabytes", 1, 16384, "2048"},
    // Programmes that ended longer ago are not kept (catch-up).
    {"epg.catchup_days", 0, 30, "7"},
    // The timeshift buffer of live channels, on disk: a day at most.
    {"timeshift.minutes", 0, 1440, "60"},
    {"timeshift.max_mib", 16, 1048576, "4096"},
    // How pictures are drawn: auto takes OpenGL unless it would be the
    // software rasteriser.
    {"video.output", 0, 0, "auto", "auto|opengl|raster"},
};

const SettingRule* ruleFor(const QString& key)
{
    for (const SettingRule& rule : kRules) {
        if (key == QLatin1String(rule.key))
            return &rule;
    }
    return nullptr;
}

bool isUsable(const QString& value, const SettingRule* rule)
{
    if (value.isEmpty() || value == QLatin1String("default"))
        return false;
    if (!rule)
        return true;
    if (rule->choices)
        return QString::fromLatin1(rule->choices).split(QLatin1Char('|')).contains(value.trimmed().toLower());
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok && number >= rule->low && number <= rule->high;
}

QString normalised(const QString& value, const SettingRule* rule)
{
    if (!rule)
        return value;
    if (rule->choices)
        return value.trimmed().toLower();
    return QString::number(value.trimmed().toInt());
}

} // namespace

QString ConfigFile::effectiveValue(const QString& key) const
{
    const SettingRule* rule = ruleFor(key);
    const QString user = peek(m_userHash, key);
    if (isUsable(user, rule))
        return normalised(user, rule);
    const QString app = peek(m_appHash, key);
    if (isUsable(app, rule))
        return normalised(app, rule);
    return rule ? QString::fromLatin1(rule->fallback) : QString();
}

int ConfigFile::effectiveInt(const QString& key) const
{
    return effectiveValue(key).toInt();
}
