#pragma once

#include <QPointer>
#include <QWidget>

class ProviderAccountStore;
class ProviderClient;
class QLabel;
class QPushButton;
class QTableWidget;

// The provider accounts in the IPTV tab: a list of them with buttons to
// add, edit, test, refresh and remove one, and a line that says what the
// last test found (never showing a password).
class ProviderAccountsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ProviderAccountsPanel(ProviderAccountStore* store, QWidget* parent = nullptr);

    // The account of the selected row, or an empty string.
    QString currentId() const;
    QTableWidget* table() const { return m_table; }
    QLabel* statusLabel() const { return m_status; }

    // Starts a login with the account's kept password; the status line
    // shows the result.
    void testAccount(const QString& id);

private:
    void reload();
    void editAccount(const QString& id);
    void showStatus(const QString& text);

    ProviderAccountStore* m_store;
    QTableWidget* m_table;
    QLabel* m_status;
    QPushButton* m_edit;
    QPushButton* m_test;
    QPushButton* m_refresh;
    QPushButton* m_remove;
    QPointer<ProviderClient> m_client;
    QString m_testing;
};
