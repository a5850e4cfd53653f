#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// The user's provider accounts. Their names, servers and user names are
// kept in accounts.json in the configuration folder; their passwords in the
// desktop's secret store (Secret Service or KWallet, through QtKeychain).
// Only when no secret store answers is a password kept in
// account-passwords.json beside it, a file readable by the user alone, and
// the account says so (passwordInFile) for the preferences to show.
//
// Secret store calls are asynchronous: save(), remove() and readPassword()
// return at once and report by signal.
class ProviderAccountStore : public QObject
{
    Q_OBJECT

public:
    struct Account {
        QString id;
        QString name;
        QUrl server;
        QString user;
        bool passwordInFile = false;
        bool operator==(const Account& other) const
        {
            return id == other.id && name == other.name && server == other.server && user == other.user
                && passwordInFile == other.passwordInFile;
        }
    };

    // folder: where the two files live (created when needed).
    explicit ProviderAccountStore(const QString& folder, QObject* parent = nullptr);
    ~ProviderAccountStore() override;

    // ~/.config/zentavo/etc
    static QString defaultFolder();
    // The program's store, on the default folder, made on first use (on the
    // GUI thread); the preferences and the program list share it.
    static ProviderAccountStore* instance();
    // The secret store's service name the passwords are filed under.
    void setServiceName(const QString& name) { m_service = name; }

    QList<Account> accounts() const { return m_accounts; }
    // The account, or one with an empty id.
    Account account(const QString& id) const;

    // Adds an account (an empty id) or changes one, and keeps its password;
    // an empty password on a change keeps the one kept before. Returns the
    // account's id; saved() follows once the password is kept.
    QString save(Account account, const QString& password);
    // Forgets the account and its password.
    void remove(const QString& id);
    // passwordRead() follows.
    void readPassword(const QString& id);
    // Asks whoever shows the account's channels to fetch them again.
    void requestRefresh(const QString& id) { Q_EMIT refreshRequested(id); }

    QString accountsFilePath() const;
    QString fallbackFilePath() const;

Q_SIGNALS:
    void accountsChanged();
    // error is empty when the password is kept (in the secret store or,
    // when none answered, in the fallback file: see passwordInFile).
    void saved(const QString& id, const QString& error);
    // found is false when neither the secret store nor the file has it.
    void passwordRead(const QString& id, const QString& password, bool found);
    void refreshRequested(const QString& id);

private:
    void load();
    bool writeAccounts();
    QHash<QString, QString> readFallback() const;
    bool writeFallback(const QHash<QString, QString>& passwords);
    void keepInFallback(const QString& id, const QString& password);
    void dropFromFallback(const QString& id);
    void setPasswordInFile(const QString& id, bool inFile);
    QString secretKey(const QString& id) const;

    QString m_folder;
    QString m_service = QStringLiteral("zentavo");
    QList<Account> m_accounts;
};
