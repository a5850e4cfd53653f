/*
 * Keeps the account list in memory and writes it whole to its JSON file after a change, while
 * passwords take a separate path. save() updates the list first, then hands the password to a
 * QtKeychain job; if the job fails, the password goes into the fallback file and the account's
 * passwordInFile is set. readPassword() uses that flag to decide where to look first. The jobs
 * finish later on the event loop, so the handlers carry the account's id and look the account up
 * again instead of holding a reference into the list.
 */
#include "provideraccountstore.h"

#include "configfile.h"
#include "logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <qt5keychain/keychain.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAccountsFile = QStringLiteral("accounts.json");
const QString kFallbackFile = QStringLiteral("account-passwords.json");

// Writes a file readable by its owner alone, whole or not at all: the
// temporary file is created with mode 0600, so the password is never in a
// file others may read, not even for a moment.
bool writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // The temporary file sits beside the target, so rename() stays within one directory and can
    // replace the target in one step. A ".new" left by an interrupted run has to go first, because
    // O_EXCL refuses a file that exists.
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qint64 written = 0;
    while (written < bytes.size()) {
        // write() may take only part of the bytes, so the loop goes on from where it stopped; a
        // signal (EINTR) is no failure and just repeats the call.
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // The mode given to open() is narrowed by the umask, fchmod() sets it exactly. fsync() comes
    // before the rename, so that the target's name is not given to contents that have yet to reach
    // the disk.
    const bool ok = written == bytes.size() && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace

ProviderAccountStore::ProviderAccountStore(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
{
    load();
}

ProviderAccountStore::~ProviderAccountStore() = default;

QString ProviderAccountStore::defaultFolder()
{
    return ConfigFile::userBasePath() + QStringLiteral("/etc");
}

ProviderAccountStore* ProviderAccountStore::instance()
{
    static QPointer<ProviderAccountStore> store;
    // The application object owns the store and deletes it; the QPointer then turns null instead
    // of dangling, and a later call would make a new store.
    if (!store)
        store = new ProviderAccountStore(defaultFolder(), QCoreApplication::instance());
    return store;
}

QString ProviderAccountStore::accountsFilePath() const
{
    return m_folder + QLatin1Char('/') + kAccountsFile;
}

QString ProviderAccountStore::fallbackFilePath() const
{
    return m_folder + QLatin1Char('/') + kFallbackFile;
}

QString ProviderAccountStore::secretKey(const QString& id) const
{
    // The key is built from the id alone, so changing an account's name, server or user name
    // leaves its password where it can be found.
    return QStringLiteral("provider-account/") + id;
}

ProviderAccountStore::Account ProviderAccountStore::account(const QString& id) const
{
    for (const Account& account : m_accounts)
        if (account.id == id)
            return account;
    return Account();
}

void ProviderAccountStore::load()
{
    m_accounts.clear();
    QFile file(accountsFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A file that does not parse gives an empty document, and so an empty list, just as a missing
    // file does.
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("accounts")).toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject object = value.toObject();
        Account account;
        account.id = object.value(QLatin1String("id")).toString();
        account.name = object.value(QLatin1String("name")).toString();
        account.server = QUrl(object.value(QLatin1String("server")).toString());
        account.user = object.value(QLatin1String("user")).toString();
        account.passwordInFile = object.value(QLatin1String("passwordInFile")).toBool();
        // An entry with no id or no valid server is left out of the list, and so out of the file
        // too the next time writeAccounts() runs.
        if (!account.id.isEmpty() && account.server.isValid())
            m_accounts.append(account);
    }
}

bool ProviderAccountStore::writeAccounts()
{
    QJsonArray list;
    for (const Account& account : qAsConst(m_accounts)) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), account.id);
        object.insert(QStringLiteral("name"), account.name);
        object.insert(QStringLiteral("server"), account.server.toString());
        object.insert(QStringLiteral("user"), account.user);
        object.insert(QStringLiteral("passwordInFile"), account.passwordInFile);
        list.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("accounts"), list);
    QDir().mkpath(m_folder);
    // QSaveFile replaces the old file only in commit(), so a write that fails halfway leaves the
    // former list on the disk.
    QSaveFile file(accountsFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
        qCWarning(lcConfig) << "the provider accounts could not be saved in" << m_folder;
        return false;
    }
    return true;
}

QHash<QString, QString> ProviderAccountStore::readFallback() const
{
    QHash<QString, QString> passwords;
    QFile file(fallbackFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return passwords;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        passwords.insert(it.key(), it.value().toString());
    return passwords;
}

bool ProviderAccountStore::writeFallback(const QHash<QString, QString>& passwords)
{
    // With no password left the file itself is removed. That there was no file to remove counts as
    // success as well.
    if (passwords.isEmpty())
        return QFile::remove(fallbackFilePath()) || !QFile::exists(fallbackFilePath());
    QJsonObject object;
    for (auto it = passwords.begin(); it != passwords.end(); ++it)
        object.insert(it.key(), it.value());
    QDir().mkpath(m_folder);
    return writePrivateFile(fallbackFilePath(), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void ProviderAccountStore::keepInFallback(const QString& id, const QString& password)
{
    QHash<QString, QString> passwords = readFallback();
    passwords.insert(id, password);
    const bool kept = writeFallback(passwords);
    // The flag is set before saved() goes out, so a listener that looks the account up finds where
    // its password is. When the file could not be written the flag is false and the error text is
    // not empty.
    setPasswordInFile(id, kept);
    Q_EMIT saved(id, kept ? QString() : tr("The password could not be kept: no secret store answered, and the file %1 could not be written.").arg(fallbackFilePath()));
}

void ProviderAccountStore::dropFromFallback(const QString& id)
{
    QHash<QString, QString> passwords = readFallback();
    if (passwords.remove(id) > 0)
        writeFallback(passwords);
}

void ProviderAccountStore::setPasswordInFile(const QString& id, bool inFile)
{
    for (Account& account : m_accounts) {
        if (account.id == id && account.passwordInFile != inFile) {
            account.passwordInFile = inFile;
            writeAccounts();
            Q_EMIT accountsChanged();
        }
    }
}

// An id that is not in the list is added under that id, as a new account is; only an empty id gets
// a fresh UUID.
QString ProviderAccountStore::save(Account account, const QString& password)
{
    const bool added = account.id.isEmpty();
    if (added)
        account.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool found = false;
    for (Account& existing : m_accounts) {
        if (existing.id == account.id) {
            // The caller's copy may be older than the last password job, so the flag is taken from
            // the list and not from the argument.
            account.passwordInFile = existing.passwordInFile;
            existing = account;
            found = true;
        }
    }
    if (!found) {
        account.passwordInFile = false;
        m_accounts.append(account);
    }
    writeAccounts();
    Q_EMIT accountsChanged();

    const QString id = account.id;
    if (password.isEmpty() && !added) {
        // Queued, so that the caller has the returned id before saved() arrives, as it does when a
        // job runs.
        QMetaObject::invokeMethod(this, [this, id] { Q_EMIT saved(id, QString()); }, Qt::QueuedConnection);
        return id;
    }
    auto* job = new QKeychain::WritePasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setKey(secretKey(id));
    job->setTextData(password);
    // The password is captured because the fallback needs it if the job fails. With this as the
    // context, the handler is not called once the store is gone.
    connect(job, &QKeychain::Job::finished, this, [this, id, password](QKeychain::Job* done) {
        if (done->error() == QKeychain::NoError) {
            // The copy in the file is dropped only now that the secret store has the password;
            // dropping it earlier could leave it in neither place.
            dropFromFallback(id);
            setPasswordInFile(id, false);
            Q_EMIT saved(id, QString());
            return;
        }
        // The secret store's own words: they name no password.
        qCInfo(lcConfig) << "no secret store kept the password of a provider account:" << done->errorString()
                         << "- it goes into" << fallbackFilePath();
        keepInFallback(id, password);
    });
    job->start();
    return id;
}

void ProviderAccountStore::remove(const QString& id)
{
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).id == id) {
            m_accounts.removeAt(i);
            writeAccounts();
            Q_EMIT accountsChanged();
            break;
        }
    }
    // Both places are cleared whatever passwordInFile says, as the list entry that held the flag
    // is already gone.
    dropFromFallback(id);
    auto* job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setKey(secretKey(id));
    job->start();
}

void ProviderAccountStore::readPassword(const QString& id)
{
    // Reports what the file holds; found tells a missing password from one that is kept but empty.
    const auto fromFile = [this, id] {
        const QHash<QString, QString> passwords = readFallback();
        const auto it = passwords.constFind(id);
        Q_EMIT passwordRead(id, it == passwords.constEnd() ? QString() : it.value(), it != passwords.constEnd());
    };
    // The secret store is not asked when the flan is set. The call is queued so that
    // passwordRead() comes after this method has returned, on this path too.
    if (account(id).passwordInFile) {
        QMetaObject::invokeMethod(this, fromFile, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setAutoDelete(true);
    job->setKey(secretKey(id));
    connect(job, &QKeychain::Job::finished, this, [this, id, fromFile](QKeychain::Job* done) {
        if (done->error() == QKeychain::NoError) {
            Q_EMIT passwordRead(id, static_cast<QKeychain::ReadPasswordJob*>(done)->textData(), true);
            return;
        }
        qCDebug(lcConfig) << "the secret store has no password for a provider account:" << done->errorString();
        // The file is still tried when the secret store fails, even though the flag did not point
        // to it.
        fromFile();
    });
    job->start();
}
