#pragma once

#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

// The player's settings store and the reader/writer of its key=value files.
//
// Two tables: "app." keys come from the read-only application configuration
// (and the sub-configurations it includes), "user." keys from the per-user
// user.conf. Lookups may come from any thread (stream-opening threads read
// audio and decoding keys); every access to the tables goes through one
// read-write lock.
//
// Several players may run at once with the one user.conf. A save writes the
// file as it is on disk now with this store's own changes made to it (the
// keys it set or emptied since its last save), under a lock file beside
// user.conf; what other players saved meanwhile is kept, and this store
// takes it over. A reset ("clear") starts the file afresh.
class ConfigFile : public QObject
{
    Q_OBJECT

public:
    // Where a store reads its files from. includeDir is what relative
    // "include" entries are resolved against (the executable's folder).
    struct Paths {
        QString appConfigFile;
        QString userConfigFile;
        QString includeDir;
    };

    // What operator[] hands out: reads and assignments go through the
    // store's lock, so a value can be read on one thread while the GUI
    // thread assigns or saves.
    class Value
    {
    public:
        operator QString() const { return toString(); }
        QString toString() const;
        Value& operator=(const QString& value);
        Value& operator=(const Value& other) { return *this = other.toString(); }
        Value(const Value&) = default;

    private:
        friend class ConfigFile;
        Value(ConfigFile* store, QHash<QString, QString>* table, QString key)
            : m_store(store), m_table(table), m_key(std::move(key)) {}

        ConfigFile* m_store;
        QHash<QString, QString>* m_table; // null for a key with neither prefix
        QString m_key;
    };

    // Reads the standard files: app.conf beside the executable or in the
    // resources, and the user's user.conf.
    explicit ConfigFile(QObject* parent = nullptr);
    // Same, guarded by a lock that the caller owns (the application's).
    explicit ConfigFile(QReadWriteLock* sharedLock, QObject* parent = nullptr);
    explicit ConfigFile(const Paths& paths, QReadWriteLock* sharedLock = nullptr,
                        QObject* parent = nullptr);

    static Paths defaultPaths();
    // The same, before the application object exists: the program's folder
    // is given.
    static Paths defaultPaths(const QString& programDir);
    // home/.config/zentavo: the root of every per-user file.
    static QString userBasePath();

    // "app.xxx" or "user.xxx". A missing key is inserted with an empty value.
    Value operator[](const QString& key);
    QString value(const QString& key) { return (*this)[key].toString(); }

    Q_INVOKABLE QStringList keys(const QString& prefix) const;

    // The value in force of a setting that has a user and an application
    // key (key given without prefix): the user's value, else the
    // application's, else the setting's fallback. Empty and "default" count
    // as unset, and so does a value outside the setting's range (see
    // configfile_settings.cpp). Looking up inserts nothing.
    QString effectiveValue(const QString& key) const;
    int effectiveInt(const QString& key) const;
    // For the on/off settings: the value in force is not 0.
    bool effectiveFlag(const QString& key) const { return effectiveInt(key) != 0; }

    // Writes user.conf (merged as above) and emits userConfigChanged();
    // false when the file could not be written (the old file is then left
    // as it was, and the changes are kept for the next save).
    bool updateUserConfigFile();
    void clearUserConfig();

    // A user value in force for this run only: lookups see it, saves never
    // write it, and the user's own value stays in user.conf. Setting the
    // key ends it. An empty value removes it.
    void setRunOverride(const QString& userKey, const QString& value);

    QString userConfigFilePath() const { return m_userConfigFilePath; }
    QString appConfigFilePath() const { return m_appConfigFilePath; }

    // Adds the entries of a key=value file to the table; never clears it.
    static void loadConfigFileToHash(const QString& path, QHash<QString, QString>& table);
    // Same rules, for text already in memory.
    static void parseConfigText(const QByteArray& text, QHash<QString, QString>& table);
    // Replaces the file atomically: on failure the previous file stays intact.
    // Lines are of any length; a line break inside a key or a value cannot be
    // stored and is written as a blank (with a warning).
    static bool saveHashToConfigFile(const QString& path, const QHash<QString, QString>& table);

    // Look and feel, applied to the running application.
    static void setTheme(QString theme, QString& applied);
    // The palette colour a skin or widget style sheet begins with: its
    // characters 20 to 26 when they are "#" and six hexadecimal digits;
    // otherwise an empty text (a sheet too short, or no colour there).
    static QString styleSheetPaletteColor(const QString& sheet);
    static void setLanguage(QString language, QString& applied);
    static void setFont(QString font, QString& applied);

    // The process's store (the application's); null until one is registered.
    static ConfigFile* instance();
    static void setInstance(ConfigFile* store);

Q_SIGNALS:
    void userConfigChanged();

private:
    void load(const Paths& paths);
    QString read(QHash<QString, QString>* table, const QString& key);
    QString peek(const QHash<QString, QString>& table, const QString& key) const;
    void write(QHash<QString, QString>* table, const QString& key, const QString& value);

    QHash<QString, QString> m_userHash;
    QHash<QString, QString> m_appHash;
    // What this store set since its last save, to be made to the file as
    // it is then; and whether a reset drops what the file holds.
    QHash<QString, QString> m_userChanges;
    bool m_userCleared = false;
    QHash<QString, QString> m_runOverrides;
    QString m_userConfigFilePath;
    QString m_appConfigFilePath;
    QReadWriteLock m_ownLock;
    QReadWriteLock* m_lock;
};
