/*
 * Drives a ProviderAccountsPanel through its buttons and checks the table, the status label and
 * the ProviderAccountStore behind it. A click on the add or edit button returns only once the
 * account dialog has closed, so fillNextDialog has to be called before the click: its timer fires
 * inside the dialog's own event loop. Both tests keep their store under one temporary folder but
 * at different paths, so no account passes from one to the other.
 */
#include "providerapiserver.h"
#include "provideraccountspanel.h"
#include "provideraccountstore.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The accounts part of the IPTV tab against the provider API test server,
// with no secret store (no session bus): the password goes into the
// private file, and the table says so.
class ProviderAccountsPanelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void addTestEditRemove();
    void refusesIncompleteAccount();

private:
    // Fills the account dialog the panel opens next, then presses OK (and
    // Cancel when OK left it open). Returns the dialog's error text.
    void fillNextDialog(const QString& name, const QString& server, const QString& user, const QString& password,
                        QString* problem);
    QPushButton* button(ProviderAccountsPanel& panel, const char* name);
    QTemporaryDir m_dir;
};

void ProviderAccountsPanelTest::initTestCase()
{
    // Set before the first store is created. The "no secret store" text checked later depends on
    // this address leading to no bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zentavo-no-bus");
    QVERIFY(m_dir.isValid());
}

QPushButton* ProviderAccountsPanelTest::button(ProviderAccountsPanel& panel, const char* name)
{
    // The names must match the panel's object names: findChild gives null for an unknown one, and
    // the callers use the result at once.
    return panel.findChild<QPushButton*>(QLatin1String(name));
}

void ProviderAccountsPanelTest::fillNextDialog(const QString& name, const QString& server, const QString& user,
                                               const QString& password, QString* problem)
{
    // The lambda copies the strings but only the pointer to problem, so the caller's string must
    // live until the dialog has closed.
    QTimer::singleShot(0, this, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("providerAccountDialog")) {
            // The dialog is not up yet, or another modal widget is: look again 20 ms later with
            // the same values.
            QTimer::singleShot(20, this, [=] { fillNextDialog(name, server, user, password, problem); });
            return;
        }
        // A null string leaves the field as the dialog filled it, while an empty one such as ""
        // clears it. The password has no such test and is set each time.
        if (!name.isNull())
            dialog->findChild<QLineEdit*>("lineEditAccountName")->setText(name);
        if (!server.isNull())
            dialog->findChild<QLineEdit*>("lineEditAccountServer")->setText(server);
        if (!user.isNull())
            dialog->findChild<QLineEdit*>("lineEditAccountUser")->setText(user);
        dialog->findChild<QLineEdit*>("lineEditAccountPassword")->setText(password);
        auto* box = dialog->findChild<QDialogButtonBox*>();
        box->button(QDialogButtonBox::Ok)->click();
        // Still visible after OK means the input was refused. The error is taken from a
        // word-wrapped label with text, the last one if several match. Without the reject the
        // click that opened the dialog would not return. An accepted dialog leaves problem
        // untouched, so empty means success.
        if (dialog->isVisible()) {
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->wordWrap() && !label->text().isEmpty())
                    *problem = label->text();
            dialog->reject();
        }
    });
}

void ProviderAccountsPanelTest::addTestEditRemove()
{
    ProviderApiServer server;
    QString error;
    ZENTAVO_REQUIRE(server.start(QStringLiteral("normal"), QString(), {}, &error), error);
    const QString password = QString::fromLatin1(ProviderApiServer::kPassword);

    ProviderAccountStore store(m_dir.filePath("add"));
    store.setServiceName(QStringLiteral("zentavo-test"));
    ProviderAccountsPanel panel(&store);
    panel.show();

    // A pasted API address is cut down to the server.
    QString problem;
    fillNextDialog("Home", server.address().toString() + "/player_api.php?username=x", ProviderApiServer::kUser,
                   password, &problem);
    button(panel, "pushButtonAddProviderAccount")->click();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(panel.table()->rowCount(), 1);
    QCOMPARE(panel.table()->item(0, 1)->text(), server.address().toString());
    // Added accounts are tried at once.
    QTRY_VERIFY_WITH_TIMEOUT(panel.statusLabel()->text().contains("connections in use"), 20000);
    QVERIFY(panel.statusLabel()->text().contains("1 of 2"));
    QTRY_VERIFY(panel.table()->item(0, 3)->text().contains("no secret store"));

    // The reasons a test gives.
    panel.table()->selectRow(0);
    // The mode changes on the running server, so the same account gets a different answer. Each
    // wait looks for a different phrase, to tell the new result from the one before.
    server.setMode("expired");
    button(panel, "pushButtonTestProviderAccount")->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel.statusLabel()->text().contains("expired"), 20000);
    server.setMode("notapi");
    button(panel, "pushButtonTestProviderAccount")->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel.statusLabel()->text().contains("not an IPTV provider"), 20000);
    // Back to normal, so that the next failure comes from the password and not from the server's
    // mode.
    server.setMode("normal");

    // Edited with a wrong password: the test says so; the name is kept
    // when only the password changes.
    fillNextDialog(QString(), QString(), QString(), "wrong", &problem);
    // This edits the row selected above. The test button is not pressed afterwards: saving the
    // edit starts the test by itself.
    button(panel, "pushButtonEditProviderAccount")->click();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QTRY_VERIFY_WITH_TIMEOUT(panel.statusLabel()->text().contains("does not know this user name and password"), 20000);
    QCOMPARE(panel.table()->item(0, 0)->text(), QStringLiteral("Home"));

    // Never a password on screen.
    for (int column = 0; column < panel.table()->columnCount(); ++column)
        QVERIFY(!panel.table()->item(0, column)->text().contains(password));
    QVERIFY(!panel.statusLabel()->text().contains(password));

    QSignalSpy refresh(&store, &ProviderAccountStore::refreshRequested);
    panel.table()->selectRow(0);
    button(panel, "pushButtonRefreshProviderAccount")->click();
    // Counted without waiting, so the signal has to be emitted during the click.
    QCOMPARE(refresh.count(), 1);

    button(panel, "pushButtonRemoveProviderAccount")->click();
    // The row is gone when the click returns, with no dialog to answer in between.
    QCOMPARE(panel.table()->rowCount(), 0);
    QVERIFY(store.accounts().isEmpty());
    QVERIFY(!button(panel, "pushButtonTestProviderAccount")->isEnabled());
}

void ProviderAccountsPanelTest::refusesIncompleteAccount()
{
    ProviderAccountStore store(m_dir.filePath("refuses"));
    ProviderAccountsPanel panel(&store);
    panel.show();
    // Each row breaks one rule, and problem is a piece of the expected error. In the second, user
    // "" empties the field, OK is refused and the text must contain "user name".
    const struct {
        const char* server;
        const char* user;
        const char* password;
        const char* problem;
    } cases[] = {
        {"ftp://tv.example", "u", "p", "http://"},
        {"tv.example:8080", "", "p", "user name"},
        {"tv.example:8080", "u", "", "password"},
    };
    for (const auto& c : cases) {
        // New for each case, so an earlier error cannot satisfy the check.
        QString problem;
        fillNextDialog("X", c.server, c.user, c.password, &problem);
        button(panel, "pushButtonAddProviderAccount")->click();
        QVERIFY2(problem.contains(c.problem), qPrintable(problem));
    }
    QVERIFY(store.accounts().isEmpty());
}

QTEST_MAIN(ProviderAccountsPanelTest)
#include "tst_provideraccountspanel.moc"
