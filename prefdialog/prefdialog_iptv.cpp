// The IPTV tab: the addresses of the channel lists kept up to date, with the
// programme guide of each provider beside its list, the switch that turns
// the updates on and the check interval; the provider accounts.

#include "prefdialog.h"
#include "ui_prefdialog.h"

#include "application.h"
#include "epgupdater.h"
#include "iptvlistupdater.h"
#include "provideraccountspanel.h"
#include "provideraccountstore.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QUrl>

namespace {

// Edits two lists kept in step by position, the channel list addresses and their programme guides,
// and shows them as the rows of one table. A button slot reads both lists from the configuration,
// checks the input, changes them at the same index, stores them and calls initIptvPanel() to
// rebuild the table. The row number is therefore the index into both lists, and any change to one
// must keep the other aligned.
ConfigFile& config()
{
    return Application::instance()->config();
}

// An address of the web as it is stored (blanks separate the stored
// addresses: the encoded form has none); empty when it is not one.
QString webAddress(const QString& text)
{
    // fromUserInput() completes what was typed, for example by putting http in front of a bare
    // host name. It can also yield a local file address, which the scheme test below turns down.
    const QUrl url = QUrl::fromUserInput(text.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    // Encoding turns a blank inside the address into %20, so "my list" becomes "my%20list" and is
    // not split in two when the stored text is read.
    return QString::fromLatin1(url.toEncoded());
}

// The guide of each list, as many as there are lists.
QStringList guideUrls(int lists)
{
    // Cut or padded to the number of lists, so callers may index it by row: three lists with one
    // guide stored give that guide and two empty strings.
    QStringList guides = EpgUpdater::providerGuideUrls(config()).mid(0, lists);
    while (guides.size() < lists)
        guides.append(QString());
    return guides;
}

} // namespace

// Runs when the dialog opens and again after each change to the lists, so it must be repeatable.
void PrefDialog::initIptvPanel()
{
    QTableWidget* table = ui->tableWidgetIPTVLists;
    table->clear();
    table->setColumnCount(2);
    table->setHorizontalHeaderLabels({tr("IPTV Program List URL"), tr("Programme guide URL")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->hide();
    const QStringList urls = IptvListUpdater::listUrls(config());
    const QStringList guides = guideUrls(urls.size());
    table->setRowCount(urls.size());
    for (int row = 0; row < urls.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(urls.at(row)));
        table->setItem(row, 1, new QTableWidgetItem(guides.at(row)));
    }

    const QSignalBlocker b1(ui->checkBoxEnableIPTVAutoDownload);
    ui->checkBoxEnableIPTVAutoDownload->setChecked(config().effectiveFlag(QStringLiteral("iptv.auto_download")));
    // The value is rounded to the nearest minute: 89 seconds show as 1, 90 as 2. The blocker keeps
    // the rounded value from being written over the stored seconds.
    const QSignalBlocker b2(ui->spinBoxIPTVCheckInterval);
    // Kept in seconds, shown in minutes.
    ui->spinBoxIPTVCheckInterval->setValue((config().effectiveInt(QStringLiteral("iptv.check_interval_seconds")) + 30) / 60);
    ui->labelIPTVStatus->clear();

    // The accounts panel is created on the first run only; otherwise each added or removed list
    // would put another panel into the same grid cell. The tab owns it.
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
    const QString text = webAddress(ui->lineEditIPTVListUrl->text());
    const QString guideText = ui->lineEditIPTVGuideUrl->text().trimmed();
    const QString guide = webAddress(guideText);
    // An empty guide field is fine, but one with text that is no web address rejects the whole
    // entry. Nothing has been stored or cleared yet, so the user can correct the input.
    if (text.isEmpty() || (!guideText.isEmpty() && guide.isEmpty())) {
        ui->labelIPTVStatus->setText(tr("Only http:// and https:// addresses can be added."));
        return;
    }
    QStringList urls = IptvListUpdater::listUrls(config());
    // Both sides are in encoded form, so the same address typed again with plain blanks is still
    // recognised.
    if (urls.contains(text)) {
        ui->labelIPTVStatus->setText(tr("This address is already in the list."));
        return;
    }
    // Sized to the old number of lists before the new address is appended, so that the new guide
    // lands at the same index as its list.
    QStringList guides = guideUrls(urls.size());
    urls << text;
    guides << guide;
    ui->lineEditIPTVListUrl->clear();
    ui->lineEditIPTVGuideUrl->clear();
    storeUserValue(QStringLiteral("iptv.list_urls"), urls.join(QLatin1Char(' ')));
    storeUserValue(QStringLiteral("iptv.guide_urls"), EpgUpdater::providerGuideText(guides));
    initIptvPanel();
}

void PrefDialog::on_pushButtonRemoveIPTVList_clicked()
{
    const int row = ui->tableWidgetIPTVLists->currentRow();
    QStringList urls = IptvListUpdater::listUrls(config());
    // currentRow() is -1 when no row is chosen. The upper bound is checked against the lists just
    // read, not against the table.
    if (row < 0 || row >= urls.size())
        return;
    QStringList guides = guideUrls(urls.size());
    urls.removeAt(row);
    // Removed at the same index as the address; otherwise every later list would take over its
    // neighbour's guide.
    guides.removeAt(row);
    storeUserValue(QStringLiteral("iptv.list_urls"), urls.join(QLatin1Char(' ')));
    storeUserValue(QStringLiteral("iptv.guide_urls"), EpgUpdater::providerGuideText(guides));
    initIptvPanel();
}

void PrefDialog::on_pushButtonSetIPTVGuide_clicked()
{
    const int row = ui->tableWidgetIPTVLists->currentRow();
    const QStringList urls = IptvListUpdater::listUrls(config());
    if (row < 0 || row >= urls.size()) {
        ui->labelIPTVStatus->setText(tr("Choose the list whose guide this is."));
        return;
    }
    // An empty field takes the list's guide away.
    const QString guideText = ui->lineEditIPTVGuideUrl->text().trimmed();
    const QString guide = webAddress(guideText);
    if (!guideText.isEmpty() && guide.isEmpty()) {
        ui->labelIPTVStatus->setText(tr("Only http:// and https:// addresses can be added."));
        return;
    }
    QStringList guides = guideUrls(urls.size());
    // The padding in guideUrls() makes this index exist even if fewer guides than lists were
    // stored.
    guides[row] = guide;
    ui->lineEditIPTVGuideUrl->clear();
    storeUserValue(QStringLiteral("iptv.guide_urls"), EpgUpdater::providerGuideText(guides));
    initIptvPanel();
}
