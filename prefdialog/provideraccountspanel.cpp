/*
 * Shows the provider accounts in a table and lets the user add, edit, test, refresh and remove
 * them. The store owns the data: actions are sent to it, and the table is rebuilt when it signals
 * a change. A login test runs in steps: the account's id is remembered, the store is asked for the
 * password, and its answer starts the login whose result ends up in the status line. Saving an
 * account without error starts the same test. The remembered id links these steps, so it has to be
 * set before the password is requested.
 */
#include "provideraccountspanel.h"

#include "provideraccountstore.h"
#include "providerclient.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace ProviderApi;

// The store is used from here on and must not be null. The panel doesn't make it its child, so its
// lifetime is up to the caller.
ProviderAccountsPanel::ProviderAccountsPanel(ProviderAccountStore* store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_table(new QTableWidget(this))
    , m_status(new QLabel(this))
    , m_edit(new QPushButton(tr("Edit…"), this))
    , m_test(new QPushButton(tr("Test"), this))
    , m_refresh(new QPushButton(tr("Refresh"), this))
    , m_remove(new QPushButton(tr("Remove"), this))
{
    setObjectName(QStringLiteral("providerAccountsPanel"));
    m_table->setObjectName(QStringLiteral("tableWidgetProviderAccounts"));
    m_status->setObjectName(QStringLiteral("labelProviderAccountStatus"));
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels({tr("Account"), tr("Server"), tr("User"), tr("Password kept in")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_status->setWordWrap(true);

    // The add button needs no field: it works without a selected row, so nothing has to switch it
    // on or off later.
    auto* add = new QPushButton(tr("Add account…"), this);
    add->setObjectName(QStringLiteral("pushButtonAddProviderAccount"));
    m_edit->setObjectName(QStringLiteral("pushButtonEditProviderAccount"));
    m_test->setObjectName(QStringLiteral("pushButtonTestProviderAccount"));
    m_refresh->setObjectName(QStringLiteral("pushButtonRefreshProviderAccount"));
    m_remove->setObjectName(QStringLiteral("pushButtonRemoveProviderAccount"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, m_edit, m_test, m_refresh, m_remove})
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Provider accounts (server, user name and password):"), this));
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_status);

    // An empty id is how editAccount recognises a new account.
    connect(add, &QPushButton::clicked, this, [this] { editAccount(QString()); });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (!currentId().isEmpty())
            editAccount(currentId());
    });
    connect(m_test, &QPushButton::clicked, this, [this] {
        if (!currentId().isEmpty())
            testAccount(currentId());
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (currentId().isEmpty())
            return;
        m_store->requestRefresh(currentId());
        // The text confirms the request and not its outcome, as the fetching is left to the store.
        showStatus(tr("The account's channels, films and series are being fetched again."));
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // The row isn't taken out here; the table follows when the store emits accountsChanged.
        if (!currentId().isEmpty())
            m_store->remove(currentId());
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool selected = !currentId().isEmpty();
        for (QPushButton* button : {m_edit, m_test, m_refresh, m_remove})
            button->setEnabled(selected);
    });
    connect(m_store, &ProviderAccountStore::accountsChanged, this, &ProviderAccountsPanel::reload);
    connect(m_store, &ProviderAccountStore::saved, this, [this](const QString& id, const QString& error) {
        // A save that failed shows its error and isn't followed by a login.
        if (!error.isEmpty()) {
            showStatus(error);
            return;
        }
        // A new or changed account is tried at once.
        testAccount(id);
    });
    connect(m_store, &ProviderAccountStore::passwordRead, this,
            [this](const QString& id, const QString& password, bool found) {
                // The signal carries the id it answers for. An answer for an account other than
                // the one being tested is ignored.
                if (id != m_testing)
                    return;
                // Without a password no login is tried. The remembered id is cleared, so the test
                // is over and a late answer for it is dropped.
                if (!found) {
                    m_testing.clear();
                    showStatus(tr("The account's password is not kept: edit the account and type it again."));
                    return;
                }
                const ProviderAccountStore::Account account = m_store->account(id);
                // The client is created at the first test and then reused. Its result handler is
                // connected in the same branch: connecting on every test would show each result
                // several times.
                if (!m_client) {
                    m_client = new ProviderClient(this);
                    connect(m_client, &ProviderClient::loginFinished, this, [this](const LoginResult& result) {
                        // The name has to be fetched before the remembered id is cleared in the
                        // next statement.
                        const QString name = m_store->account(m_testing).name;
                        m_testing.clear();
                        if (result.failure != LoginFailure::None) {
                            // Both texts go into one arg call, so a "%2" inside the account's name
                            // is not taken for a place marker.
                            showStatus(tr("%1: %2").arg(name, ProviderClient::failureText(result)));
                            return;
                        }
                        const AccountState& state = result.state;
                        // An invalid expiry stands for an account without an end date. A valid one
                        // is converted to local time first, since near midnight the date can
                        // differ from the one the server means.
                        const QString until = state.expiry.isValid()
                            ? tr("active until %1").arg(QLocale().toString(state.expiry.toLocalTime().date(), QLocale::ShortFormat))
                            : tr("active, without an expiry date");
                        // The first arg call fills %1 and %2, and the two after it take the lowest
                        // marker left. With 1 active of at most 2, the text ends in "1 of 2
                        // connections in use."
                        showStatus(tr("%1: %2; %3 of %4 connections in use.")
                                       .arg(name, until)
                                       .arg(state.activeConnections)
                                       .arg(state.maxConnections));
                    });
                }
                // The client is shared by all tests, so the account must be set before every
                // login; otherwise the previous one would be tried.
                m_client->setAccount(account.server, account.user, password);
                m_client->login();
            });
    // Comes last because it needs the finished table and buttons. It also disables the row buttons
    // at the start, when no selection signal has come yet.
    reload();
}

// Gives the id of the selected account, or an empty string. With no current row the table returns
// no item. The selection is tested too, because a cell can stay current after its row was
// deselected.
QString ProviderAccountsPanel::currentId() const
{
    const QTableWidgetItem* item = m_table->item(m_table->currentRow(), 0);
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

void ProviderAccountsPanel::reload()
{
    // Read before the rows are refilled, as the id is stored in the items about to be replaced. It
    // is then used to find the same account again, even if it moved to another row.
    const QString current = currentId();
    const QList<ProviderAccountStore::Account> accounts = m_store->accounts();
    m_table->setRowCount(accounts.size());
    for (int row = 0; row < accounts.size(); ++row) {
        const ProviderAccountStore::Account& account = accounts.at(row);
        auto* name = new QTableWidgetItem(account.name);
        // The id travels with the name cell, where currentId looks for it; two accounts may share
        // a name.
        name->setData(Qt::UserRole, account.id);
        m_table->setItem(row, 0, name);
        // toDisplayString leaves out a password contained in the address, so none appears in the
        // table.
        m_table->setItem(row, 1, new QTableWidgetItem(account.server.toDisplayString()));
        m_table->setItem(row, 2, new QTableWidgetItem(account.user));
        m_table->setItem(row, 3,
                         new QTableWidgetItem(account.passwordInFile
                                                  ? tr("a file only you can read (no secret store answered)")
                                                  : tr("the desktop's secret store")));
        if (account.id == current)
            m_table->selectRow(row);
    }
    // Done by hand because selecting a row that is already selected emits no signal, although the
    // account in that row may have changed.
    const bool selected = !currentId().isEmpty();
    for (QPushButton* button : {m_edit, m_test, m_refresh, m_remove})
        button->setEnabled(selected);
}

void ProviderAccountsPanel::showStatus(const QString& text)
{
    m_status->setText(text);
}

void ProviderAccountsPanel::testAccount(const QString& id)
{
    // A lookup that yields no id means the account is unknown, for instance because it was removed
    // in the meantime. The test then ends before the status changes.
    if (m_store->account(id).id.isEmpty())
        return;
    // Set before the password is requested: if the store answered from within readPassword, the
    // handler would otherwise compare with the old id and drop the answer.
    m_testing = id;
    showStatus(tr("Logging in…"));
    m_store->readPassword(id);
}

// Serves for adding and editing. The dialog works on a copy of the account, so cancelling changes
// nothing; after OK the copy goes to the store, which reports back through its saved signal.
void ProviderAccountsPanel::editAccount(const QString& id)
{
    ProviderAccountStore::Account account = m_store->account(id);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("providerAccountDialog"));
    dialog.setWindowTitle(id.isEmpty() ? tr("Add account") : tr("Edit account"));
    auto* name = new QLineEdit(account.name, &dialog);
    auto* server = new QLineEdit(account.server.toDisplayString(), &dialog);
    auto* user = new QLineEdit(account.user, &dialog);
    auto* password = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("lineEditAccountName"));
    server->setObjectName(QStringLiteral("lineEditAccountServer"));
    user->setObjectName(QStringLiteral("lineEditAccountUser"));
    password->setObjectName(QStringLiteral("lineEditAccountPassword"));
    password->setEchoMode(QLineEdit::Password);
    server->setPlaceholderText(QStringLiteral("http://example.com:8080"));
    // The password field starts empty even when editing. The placeholder tells the user that
    // leaving it empty keeps the present password.
    if (!id.isEmpty())
        password->setPlaceholderText(tr("(unchanged)"));
    auto* problem = new QLabel(&dialog);
    problem->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto* form = new QFormLayout(&dialog);
    form->addRow(tr("Name:"), name);
    form->addRow(tr("Server:"), server);
    form->addRow(tr("User name:"), user);
    form->addRow(tr("Password:"), password);
    form->addRow(problem);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK closes the dialog only if the input passes; otherwise the first problem found is shown
    // and the entries stay. The captures by reference hold because exec below keeps this method's
    // variables alive while the dialog is open.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (!normalizedServer(server->text()).isValid())
            problem->setText(tr("The server must be an http:// or https:// address, with its port if it has one."));
        else if (user->text().trimmed().isEmpty())
            problem->setText(tr("The user name is missing."));
        else if (id.isEmpty() && password->text().isEmpty())
            problem->setText(tr("The password is missing."));
        else
            dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The text passed the same check before the dialog was accepted, so the address is valid here.
    // The account's id is left as the lookup gave it.
    account.server = normalizedServer(server->text());
    account.user = user->text().trimmed();
    // A blank name, or one made of spaces, is replaced by the server's host without scheme and
    // port, so the table has something to show.
    account.name = name->text().trimmed().isEmpty() ? account.server.host() : name->text().trimmed();
    // The password is passed beside the account and untrimmed, since spaces may belong to it. It
    // can be empty here when an account was edited.
    m_store->save(account, password->text());
}
