/*
 * Checks that provider accounts outlive the store object that saved them, that their passwords can
 * be read back, replaced and removed, and that the account list on disk never holds one. Saving
 * and reading answer through signals, so the tests go through saveAndWait() and readBack(), which
 * wait for the signal and turn it into plain values. Each test works in its own subfolder of the
 * one temporary directory and so never meets the other's accounts. What is expected of the
 * fallback file depends on an environment variable that initTestCase() checks first.
 */
#include "provideraccountstore.h"
#include "testenvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Runs twice: with a real secret store (a GNOME keyring on a private
// session bus, ZENTAVO_TEST_SECRET_STORE=keyring) and with no session bus
// at all (ZENTAVO_TEST_SECRET_STORE=none), where passwords go into the
// private fallback file.
namespace {

const QString kPassword = QStringLiteral("k3y-R!ng_p@ss");

// Taken from the environment rather than asked of the store, so a store that falls back to the
// file in the keyring run fails the comparisons instead of shifting them.
bool secretStoreExpected()
{
    return qgetenv("ZENTAVO_TEST_SECRET_STORE") == "keyring";
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Read {
    bool found = false;
    QString password;
};

// wait() counts only signals that arrive after it is called, so this needs the store to answer
// from the event loop and not inside readPassword(). Without an answer in 20 seconds the result is
// the same as for a password that was not found.
Read readBack(ProviderAccountStore& store, const QString& id)
{
    QSignalSpy spy(&store, &ProviderAccountStore::passwordRead);
    store.readPassword(id);
    if (!spy.wait(20000))
        return Read();
    return Read{spy.at(0).at(2).toBool(), spy.at(0).at(1).toString()};
}

// On return *error is empty after a successful save, holds the store's own text after a failed one
// and "no answer" after a timeout. The id comes back in each case, so callers have to look at the
// error first.
QString saveAndWait(ProviderAccountStore& store, const ProviderAccountStore::Account& account,
                    const QString& password, QString* error)
{
    QSignalSpy spy(&store, &ProviderAccountStore::saved);
    const QString id = store.save(account, password);
    if (!spy.wait(20000)) {
        *error = QStringLiteral("no answer");
        return id;
    }
    *error = spy.at(0).at(1).toString();
    return id;
}

} // namespace

class ProviderAccountStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keepsAccountsAndPasswords();
    void fallbackFileStaysPrivate();

private:
    QTemporaryDir m_dir;
};

void ProviderAccountStoreTest::initTestCase()
{
    const QByteArray kind = qgetenv("ZENTAVO_TEST_SECRET_STORE");
    // Without this check a misspelt value would count as "none" in secretStoreExpected(), while
    // the bus address below stayed untouched.
    ZENTAVO_REQUIRE(kind == "keyring" || kind == "none",
                    QStringLiteral("ZENTAVO_TEST_SECRET_STORE (keyring or none), as CTest sets it"));
    if (kind == "none") {
        // No session bus: neither the Secret Service nor KWallet can answer.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zentavo-no-bus");
    }
    QVERIFY(m_dir.isValid());
}

void ProviderAccountStoreTest::keepsAccountsAndPasswords()
{
    const QString folder = m_dir.filePath(QStringLiteral("keeps"));
    // Declared outside the block because the id outlives the first store. That store is destroyed
    // at the end of the block, so what the second one finds must come from what was kept, not from
    // memory.
    QString id;
    {
        ProviderAccountStore store(folder);
        store.setServiceName(QStringLiteral("zentavo-test"));
        ProviderAccountStore::Account account;
        account.name = QStringLiteral("Home TV");
        account.server = QUrl(QStringLiteral("http://127.0.0.1:8080"));
        account.user = QStringLiteral("alice");
        QString error;
        id = saveAndWait(store, account, kPassword, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!id.isEmpty());
        QCOMPARE(store.account(id).passwordInFile, !secretStoreExpected());
    }

    // A new store (the next start) finds the account and its password.
    ProviderAccountStore store(folder);
    store.setServiceName(QStringLiteral("zentavo-test"));
    QCOMPARE(store.accounts().size(), 1);
    const ProviderAccountStore::Account loaded = store.account(id);
    QCOMPARE(loaded.name, QStringLiteral("Home TV"));
    QCOMPARE(loaded.user, QStringLiteral("alice"));
    QCOMPARE(loaded.server, QUrl(QStringLiteral("http://127.0.0.1:8080")));
    Read read = readBack(store, id);
    QVERIFY(read.found);
    QCOMPARE(read.password, kPassword);

    // The account list never holds the password; the fallback file holds
    // it only when no secret store answered.
    QVERIFY(!fileBytes(store.accountsFilePath()).contains(kPassword.toUtf8()));
    QCOMPARE(QFile::exists(store.fallbackFilePath()), !secretStoreExpected());

    // An edit without a password keeps the one kept; with one, replaces it.
    ProviderAccountStore::Account edited = loaded;
    edited.name = QStringLiteral("Living room");
    QString error;
    saveAndWait(store, edited, QString(), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(store.account(id).name, QStringLiteral("Living room"));
    QCOMPARE(readBack(store, id).password, kPassword);
    saveAndWait(store, edited, QStringLiteral("second"), &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(readBack(store, id).password, QStringLiteral("second"));

    // Removed: the account and its password are gone.
    store.remove(id);
    QVERIFY(store.accounts().isEmpty());
    QTest::qWait(500); // the secret store deletes asynchronously
    read = readBack(store, id);
    QVERIFY(!read.found);
    QVERIFY(read.password.isEmpty());
    QVERIFY(!fileBytes(store.fallbackFilePath()).contains("second"));
}

void ProviderAccountStoreTest::fallbackFileStaysPrivate()
{
    if (secretStoreExpected())
        QSKIP("the secret store answers in this run; the fallback file is the other run's case");
    const QString folder = m_dir.filePath(QStringLiteral("private"));
    ProviderAccountStore store(folder);
    store.setServiceName(QStringLiteral("zentavo-test"));
    ProviderAccountStore::Account account;
    account.name = QStringLiteral("A");
    account.server = QUrl(QStringLiteral("http://127.0.0.1:1"));
    account.user = QStringLiteral("u");
    QString error;
    const QString first = saveAndWait(store, account, kPassword, &error);
    QVERIFY(error.isEmpty());
    // saveAndWait() takes the account by const reference, so the id made by the first save is not
    // in this object. The second save therefore adds another account instead of renaming the
    // first.
    account.name = QStringLiteral("B");
    const QString second = saveAndWait(store, account, QStringLiteral("other"), &error);
    QVERIFY(error.isEmpty());

    const QFileInfo info(store.fallbackFilePath());
    QVERIFY(info.exists());
    // On Unix, Qt reports the current user's rights in the User bits besides the Owner bits, so
    // those are masked out first. Mode 0600 then leaves exactly the two owner flags, while 0640
    // would leave ReadGroup as well and fail.
    QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(readBack(store, first).password, kPassword);
    QCOMPARE(readBack(store, second).password, QStringLiteral("other"));
    // No temporary copy left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList({"account-passwords.json", "accounts.json"}));

    store.remove(first);
    store.remove(second);
    QTest::qWait(200);
    // Once the last password is removed the file itself has to go, not just its contents.
    QVERIFY(!QFile::exists(store.fallbackFilePath()));
}

// The tests need an event loop for the signals but no display, so the variant without a GUI is
// enough.
QTEST_GUILESS_MAIN(ProviderAccountStoreTest)
#include "tst_provideraccountstore.moc"
