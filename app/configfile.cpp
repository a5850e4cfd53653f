#include "configfile.h"

#include <QAtomicPointer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "logging.h"
#include <QLockFile>
#include <QSaveFile>


namespace {

const QString kAppPrefix = QStringLiteral("app.");
const QString kUserPrefix = QStringLiteral("user.");

QAtomicPointer<ConfigFile> g_instance;

void addLine(QByteArray line, QHash<QString, QString>& table)
{
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    if (line.isEmpty() || line.startsWith('#'))
        return;

    // The key ends at the first "=": values such as stream addresses with a
    // query string keep theirs. Blanks are part of the key and the value.
    const QString text = QString::fromUtf8(line);
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return;
    const QString key = text.left(eq);
    const QString value = text.mid(eq + 1);

    // A repeated key builds a comma-separated list, across files too.
    auto it = table.find(key);
    if (it == table.end())
        table.insert(key, value);
    else
        *it += QLatin1Char(',') + value;
}

// The format has no escapes: a line break inside a key or a value would end
// the entry there and turn the rest into a line of its own. It is written as
// a blank instead.
QByteArray singleLine(const QString& text, const char* what, const QString& key)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains('\n') || bytes.contains('\r')) {
        qCWarning(lcConfig) << "a line break in the" << what << "of" << key
                            << "is written as a blank";
        bytes.replace('\r', ' ').replace('\n', ' ');
    }
    return bytes;
}

} // namespace

QString ConfigFile::Value::toString() const
{
    return m_table ? m_store->read(m_table, m_key) : QString();
}

ConfigFile::Value& ConfigFile::Value::operator=(const QString& value)
{
    if (m_table)
        m_store->write(m_table, m_key, value);
    return *this;
}

ConfigFile::ConfigFile(QObject* parent)
    : ConfigFile(defaultPaths(), nullptr, parent)
{
}

ConfigFile::ConfigFile(QReadWriteLock* sharedLock, QObject* parent)
    : ConfigFile(defaultPaths(), sharedLock, parent)
{
}

ConfigFile::ConfigFile(const Paths& paths, QReadWriteLock* sharedLock, QObject* parent)
    : QObject(parent)
    , m_userConfigFilePath(paths.userConfigFile)
    , m_appConfigFilePath(paths.appConfigFile)
    , m_lock(sharedLock ? sharedLock : &m_ownLock)
{
    qCDebug(lcConfig) << Q_FUNC_INFO << "userConfigFilePath=" << m_userConfigFilePath;
    qCDebug(lcConfig) << Q_FUNC_INFO << "appConfigFilePath=" << m_appConfigFilePath;
    load(paths);
}

QString ConfigFile::userBasePath()
{
    return QDir::homePath() + QDir::separator() + QStringLiteral(".config/zentavo");
}

ConfigFile::Paths ConfigFile::defaultPaths()
{
    return defaultPaths(QCoreApplication::applicationDirPath());
}

ConfigFile::Paths ConfigFile::defaultPaths(const QString& programDir)
{
    Paths paths;
    paths.includeDir = programDir;
    paths.userConfigFile = userBasePath() + QDir::separator() + QStringLiteral("etc")
        + QDir::separator() + QStringLiteral("user.conf");
    paths.appConfigFile = paths.includeDir + QDir::separator() + QStringLiteral("app.conf");
    if (!QFileInfo::exists(paths.appConfigFile))
        paths.appConfigFile = QStringLiteral(":/etc/app.conf");
    return paths;
}

void ConfigFile::load(const Paths& paths)
{
    QHash<QString, QString> app;
    loadConfigFileToHash(paths.appConfigFile, app);

    // The include list is taken once: includes do not nest, and an "include"
    // line inside a sub-configuration only extends the stored value.
    const QStringList includes = app.value(QStringLiteral("include")).split(QLatin1Char(','));
    for (const QString& include : includes) {
        QString path = include;
        if (!path.startsWith(QLatin1String(":/")))
            path = paths.includeDir + QDir::separator() + path;
        if (!QFileInfo(path).isFile())
            continue;
        qCDebug(lcConfig) << Q_FUNC_INFO << "load subconfig file: " << path;
        loadConfigFileToHash(path, app);
    }

    QHash<QString, QString> user;
    loadConfigFileToHash(paths.userConfigFile, user);

    QWriteLocker locker(m_lock);
    m_appHash = std::move(app);
    m_userHash = std::move(user);
}

ConfigFile::Value ConfigFile::operator[](const QString& key)
{
    if (key.startsWith(kAppPrefix))
        return Value(this, &m_appHash, key.mid(kAppPrefix.size()));
    if (key.startsWith(kUserPrefix))
        return Value(this, &m_userHash, key.mid(kUserPrefix.size()));
    qCDebug(lcConfig) << Q_FUNC_INFO << "key must be started with app. or user.";
    qCDebug(lcConfig) << Q_FUNC_INFO << "key=" << key;
    return Value(this, nullptr, key);
}

QString ConfigFile::read(QHash<QString, QString>* table, const QString& key)
{
    {
        QReadLocker locker(m_lock);
        if (table == &m_userHash && !m_runOverrides.isEmpty()) {
            auto override = m_runOverrides.constFind(key);
            if (override != m_runOverrides.constEnd())
                return *override;
        }
        auto it = table->constFind(key);
        if (it != table->constEnd())
            return *it;
    }
    // A key read once is kept (empty), so the next save lists it.
    QWriteLocker locker(m_lock);
    return table->insert(key, table->value(key)).value();
}

QString ConfigFile::peek(const QHash<QString, QString>& table, const QString& key) const
{
    QReadLocker locker(m_lock);
    if (&table == &m_userHash && m_runOverrides.contains(key))
        return m_runOverrides.value(key);
    return table.value(key);
}

void ConfigFile::write(QHash<QString, QString>* table, const QString& key, const QString& value)
{
    QWriteLocker locker(m_lock);
    table->insert(key, value);
    if (table == &m_userHash) {
        m_userChanges.insert(key, value);
        // The user's own choice ends what held for this run only.
        m_runOverrides.remove(key);
    }
}

void ConfigFile::setRunOverride(const QString& userKey, const QString& value)
{
    const QString key = userKey.startsWith(kUserPrefix) ? userKey.mid(kUserPrefix.size()) : userKey;
    QWriteLocker locker(m_lock);
    if (value.isEmpty())
        m_runOverrides.remove(key);
    else
        m_runOverrides.insert(key, value);
}

QStringList ConfigFile::keys(const QString& prefix) const
{
    QReadLocker locker(m_lock);
    if (prefix.startsWith(QLatin1String("app")))
        return m_appHash.keys();
    if (prefix.startsWith(QLatin1String("user")))
        return m_userHash.keys();
    return {};
}

bool ConfigFile::updateUserConfigFile()
{
    QDir().mkpath(QFileInfo(m_userConfigFilePath).absolutePath());
    qCDebug(lcConfig) << Q_FUNC_INFO << " load user config: " << m_userConfigFilePath;

    // Another player saving at the same moment waits for this one: each
    // reads the file the other wrote. A lock that cannot be had (a folder
    // that cannot be written, say) leaves the merge to chance, not the save.
    QLockFile lock(m_userConfigFilePath + QStringLiteral(".lock"));
    if (!lock.tryLock(2000))
        qCDebug(lcConfig) << Q_FUNC_INFO << "saving without the lock:" << lock.error();

    QHash<QString, QString> changes;
    QHash<QString, QString> inMemory;
    bool cleared = false;
    {
        QWriteLocker locker(m_lock);
        changes.swap(m_userChanges);
        cleared = m_userCleared;
        m_userCleared = false;
        inMemory = m_userHash;
    }
    QHash<QString, QString> merged;
    if (!cleared)
        loadConfigFileToHash(m_userConfigFilePath, merged);
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        merged.insert(it.key(), it.value());
    // Keys only read so far are listed empty; a value another player took
    // away is not brought back.
    for (auto it = inMemory.constBegin(); it != inMemory.constEnd(); ++it) {
        if (it.value().isEmpty() && !merged.contains(it.key()))
            merged.insert(it.key(), QString());
    }

    if (!saveHashToConfigFile(m_userConfigFilePath, merged)) {
        QWriteLocker locker(m_lock);
        // Kept for the next save, under what was changed since.
        for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
            if (!m_userChanges.contains(it.key()))
                m_userChanges.insert(it.key(), it.value());
        }
        m_userCleared = m_userCleared || cleared;
        return false;
    }
    {
        QWriteLocker locker(m_lock);
        // What other players saved is in force here too, except where this
        // store changed a key while the file was written.
        for (auto it = m_userHash.constBegin(); it != m_userHash.constEnd(); ++it) {
            if (it.value().isEmpty() && !merged.contains(it.key()))
                merged.insert(it.key(), QString());
        }
        for (auto it = m_userChanges.constBegin(); it != m_userChanges.constEnd(); ++it)
            merged.insert(it.key(), it.value());
        m_userHash = std::move(merged);
    }
    Q_EMIT userConfigChanged();
    return true;
}

void ConfigFile::clearUserConfig()
{
    QWriteLocker locker(m_lock);
    m_userHash.clear();
    m_userChanges.clear();
    m_userCleared = true;
}

void ConfigFile::loadConfigFileToHash(const QString& path, QHash<QString, QString>& table)
{
    qCDebug(lcConfig) << Q_FUNC_INFO << " load config: " << path;
    QFile file(path);
    if (!file.exists()) {
        qCDebug(lcConfig) << Q_FUNC_INFO << " config file not exists: " << path;
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcConfig) << Q_FUNC_INFO << " config file can't open: " << path;
        return;
    }
    parseConfigText(file.readAll(), table);
}

void ConfigFile::parseConfigText(const QByteArray& text, QHash<QString, QString>& table)
{
    int start = 0;
    while (start < text.size()) {
        int lineFeed = text.indexOf('\n', start);
        if (lineFeed < 0)
            lineFeed = text.size();
        int end = lineFeed;
        if (end > start && text.at(end - 1) == '\r')
            --end;
        addLine(text.mid(start, end - start), table);
        start = lineFeed + 1;
    }
}

bool ConfigFile::saveHashToConfigFile(const QString& path, const QHash<QString, QString>& table)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    qCDebug(lcConfig) << Q_FUNC_INFO << " save config: " << path;

    // Written beside the old file and renamed over it only when complete, so
    // a crash or a full disk never leaves a truncated configuration behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcConfig) << Q_FUNC_INFO << " can't write config file." << file.errorString();
        return false;
    }
    QByteArray content;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        content += singleLine(it.key(), "key", it.key()) + '=' + singleLine(it.value(), "value", it.key())
            + '\n';
        qCDebug(lcConfig) << Q_FUNC_INFO << "configFilePath: " << path << ", save record: "
                          << it.key() + QLatin1Char('=') + it.value();
    }
    // A short write (disk full, size limit) sets no error of its own.
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        qCDebug(lcConfig) << Q_FUNC_INFO << " can't write config file." << file.errorString();
        return false;
    }
    if (!file.commit()) {
        qCDebug(lcConfig) << Q_FUNC_INFO << " can't write config file." << file.errorString();
        return false;
    }
    return true;
}

ConfigFile* ConfigFile::instance()
{
    return g_instance.loadAcquire();
}

void ConfigFile::setInstance(ConfigFile* store)
{
    g_instance.storeRelease(store);
}
