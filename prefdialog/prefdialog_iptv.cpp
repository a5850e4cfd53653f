// The IPTV tab: the addresses of the channel lists kept up to date, the
// switch that turns the updates on and the check interval; the provider
// accounts.

#include "prefdialog.h"
#include "ui_prefdialog.h"

#include "application.h"
#include "iptvlistupdater.h"
#include "provideraccountspanel.h"
#include "provideraccountstore.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QUrl>

namespace {

ConfigFile& config()
{
    return Application::instance()->config();
}

} // namespace

void PrefDialog::initIptvPanel()
{
    QTableWidget* table = ui->tableWidgetIPTVLists;
    table->clear();
    table->setColumnCount(1);
    table->setHorizontalHeaderLabels({tr("IPTV Program List URL")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    const QStringList urls = IptvListUpdater::listUrls(config());
    table->setRowCount(urls.size());
    for (int row = 0; row < urls.size(); ++row)
        table->setItem(row, 0, new QTableWidgetItem(urls.at(row)));

    const QSignalBlocker b1(ui->checkBoxEnableIPTVAutoDownload);
    ui->checkBoxEnableIPTVAutoDownload->setChecked(config().effectiveFlag(QStringLiteral("iptv.auto_download")));
    const QSignalBlocker b2(ui->spinBoxIPTVCheckInterval);
    // Kept in seconds, shown in minutes.
    ui->spinBoxIPTVCheckInterval->setValue((config().effectiveInt(QStringLiteral("iptv.check_interval_seconds")) + 30) / 60);
    ui->labelIPTVStatus->clear();

    if (!findChild<ProviderAccountsPanel*>()) {
        auto* accounts = new ProviderAccountsPanel(ProviderAccountStore::instance(), ui->tabIPTV);
        ui->gridLayoutIPTV->addWidget(accounts, 4, 0, 1, 4);
    }
}

void PrefDialog::on_checkBoxEnableIPTVAutoDownload_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("iptv.auto_download"), checked);
}

void PrefDialog::on_spinBoxIPTVCheckInterval_valueChanged(int value)
{
    storeUserValue(QStringLiteral("iptv.check_interval_seconds"), QString::number(value * 60));
}

void PrefDialog::on_pushButtonAddIPTVList_clicked()
{
    const QUrl url = QUrl::fromUserInput(ui->lineEditIPTVListUrl->text().trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        ui->labelIPTVStatus->setText(tr("Only http:// and https:// addresses can be added."));
        return;
    }
    // Blanks separate the stored addresses: the encoded form has none.
    const QString text = QString::fromLatin1(url.toEncoded());
    QStringList urls = IptvListUpdater::listUrls(config());
    if (urls.contains(text)) {
        ui->labelIPTVStatus->setText(tr("This address is already in the list."));
        return;
    }
    urls << text;
    ui->lineEditIPTVListUrl->clear();
    storeUserValue(QStringLiteral("iptv.list_urls"), urls.join(QLatin1Char(' ')));
    initIptvPanel();
}

void PrefDialog::on_pushButtonRemoveIPTVList_clicked()
{
    const int row = ui->tableWidgetIPTVLists->currentRow();
    QStringList urls = IptvListUpdater::listUrls(config());
    if (row < 0 || row >= urls.size())
        return;
    urls.removeAt(row);
    storeUserValue(QStringLiteral("iptv.list_urls"), urls.join(QLatin1Char(' ')));
    initIptvPanel();
}
