// The Settings tab: skin, language, screenshot folder, time-outs, switches
// and the reset of the whole user configuration.

#include "prefdialog.h"
#include "logging.h"
#include "ui_prefdialog.h"

#include "application.h"
#include "controlhelper_internal.h"
#include "notavailable.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalBlocker>

namespace {

// Goes through the application object on every call instead of keeping a reference, so the
// Application must exist before a panel is filled or a slot runs.
ConfigFile& config()
{
    return Application::instance()->config();
}

// The files with the suffix in folder, by name ignoring case.
QFileInfoList filesWithSuffix(const QString& folder, const QString& suffix)
{
    // The caller passes the suffix in lower case and without its dot, because the file's own
    // suffix is lowered before the comparison: "Fr.QM" matches "qm", while "fr.qm.bak" has the
    // suffix "bak" and is left out. A folder that can't be read gives an empty list.
    QFileInfoList found;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix().toLower() == suffix)
            found << entry;
    }
    return found;
}

// Takes the folders in order of preference and stops at the first that is a directory. Those
// passed over are logged with the caller's message. An empty string means that none exists, and
// callers must test for it.
QString firstExisting(const QStringList& folders, const char* missingMessage)
{
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir())
            return folder;
        qCDebug(lcUi) << missingMessage << folder;
    }
    return QString();
}

} // namespace

void PrefDialog::initSettingsPanel()
{
    initSettingsPanelLanguage();
    initSettingsPanelSkin();
    initSettingsPanelScreenshotPath();
    initSettingsPanelOthers();
}

// Fills the box so that entry 0 is the language in force: the stored one if there is one,
// otherwise "default". The translation files follow as further choices.
void PrefDialog::initSettingsPanelLanguage()
{
    QComboBox* box = ui->comboBoxLanguage;
    // Clearing and filling the box changes its current index; the blocker holds back the signals
    // for that until the method returns.
    const QSignalBlocker block(box);
    box->clear();
    const QString current = config().value(QStringLiteral("user.language"));
    if (!current.isEmpty())
        box->addItem(current);
    box->addItem(QStringLiteral("default"));
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString folder = firstExisting({appDir + QStringLiteral("/share/languages"),
                                          appDir + QStringLiteral("/../share/languages")},
                                         " language path doesn't exist: ");
    // Without a language folder the box still offers the entries added so far, so the user can go
    // back to "default".
    if (folder.isEmpty())
        return;
    for (const QFileInfo& file : filesWithSuffix(folder, QStringLiteral("qm"))) {
        // The part before the first dot is the language name, so "pt_BR.qm" is listed as "pt_BR".
        // The test below leaves out a name that already stands at the top of the box.
        const QString name = file.fileName().section(QLatin1Char('.'), 0, 0);
        if (name != current && name != QLatin1String("default"))
            box->addItem(name);
    }
    box->setCurrentIndex(0);
}

// Builds the list in order of precedence, with the skin in force at index 0. The position in the
// list decides which of two skins with the same name is kept.
void PrefDialog::initSettingsPanelSkin()
{
    QComboBox* box = ui->comboBoxTheme;
    const QSignalBlocker block(box);
    box->clear();
    QString defaultTheme = config().value(QStringLiteral("app.theme.default"));
    if (defaultTheme.isEmpty())
        defaultTheme = QStringLiteral("system");
    const QString current = config().value(QStringLiteral("user.theme"));
    // An unset theme and a stored "default" both resolve to the real name. With app.theme.default
    // at "dark" and user.theme at "default", the box shows "dark" first and no entry called
    // "default".
    const QString shown = current.isEmpty() || current == QLatin1String("default") ? defaultTheme : current;

    // Each name once: the one in force first, then the toolkit's own look,
    // the application's default and every skin file found.
    QStringList names;
    // The first caller to add a name wins and later ones are dropped, so the order of the calls
    // below matters. With "dark" in force and "system" as the default theme, the third call adds
    // nothing.
    auto add = [&](const QString& name, const QString& path) {
        if (name.isEmpty() || names.contains(name))
            return;
        names << name;
        box->addItem(name, path);
    };
    add(shown, QString());
    add(QStringLiteral("system"), QString());
    add(defaultTheme, QString());
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString below = QStringLiteral("/share/themes/skins");
    // The skins built into the program's resources come first, then the installed folder, then the
    // user's own. A user skin with the name of a built-in one therefore gets no second entry.
    QStringList folders{QStringLiteral(":/share/themes/skins")};
    const QString installed = firstExisting({appDir + below, appDir + QStringLiteral("/..") + below},
                                            " theme path doesn't exist: ");
    if (!installed.isEmpty())
        folders << installed;
    folders << ConfigFile::userBasePath() + below;
    for (const QString& folder : folders) {
        // The user's skin folder is added to the list untested and may not exist, so every folder
        // is checked here before it is read.
        if (!QFileInfo(folder).isDir()) {
            qCDebug(lcUi) << " theme path doesn't exist: " << folder;
            continue;
        }
        for (const QFileInfo& file : filesWithSuffix(folder, QStringLiteral("css")))
            add(file.fileName().section(QLatin1Char('.'), 0, 0), file.absoluteFilePath());
    }
    box->setCurrentIndex(0);
}

void PrefDialog::initSettingsPanelScreenshotPath()
{
    // The folder pictures are saved in, as the screenshot key finds it.
    ui->lineEditScreenshotPath->setText(ControlHelperInternal::screenshotFolder());
}

// Loads the remaining widgets from the configuration. The slots for these widgets store whatever
// value is signalled, so every setter runs behind a blocker that lasts to the end of the method.
void PrefDialog::initSettingsPanelOthers()
{
    // setValue emits valueChanged when the number differs. Unblocked, merely showing the value in
    // force would store it as the user's own choice.
    const QSignalBlocker b1(ui->spinBoxProgramDockTimeout);
    ui->spinBoxProgramDockTimeout->setValue(config().effectiveInt(QStringLiteral("programdock.timeout")));
    const QSignalBlocker b2(ui->spinBoxControlWidgetAutoHideTimeout);
    ui->spinBoxControlWidgetAutoHideTimeout->setValue(
        config().effectiveInt(QStringLiteral("control_widget.show_timeout_seconds")));
    const QSignalBlocker b3(ui->checkBoxEnableProgramDockAutoShow);
    ui->checkBoxEnableProgramDockAutoShow->setChecked(config().effectiveFlag(QStringLiteral("program_dock.auto_show")));
    const QSignalBlocker b4(ui->checkBoxEnableAutoPlayLast);
    ui->checkBoxEnableAutoPlayLast->setChecked(config().effectiveFlag(QStringLiteral("auto_start_play")));
    // Nothing acts on these switches in this version: they are shown
    // disabled and say so, but keep reading and storing their keys so that
    // a user.conf that holds them keeps its values.
    for (QCheckBox* box : {ui->checkBoxEnableAutoUpgrade, ui->checkBoxEnableAutoSearchSubtitles,
                           ui->checkBoxEnableDolblyEffects}) {
        box->setEnabled(false);
        box->setToolTip(::notAvailableText());
    }
    // A disabled check box still emits toggled when setChecked changes it, so these three need
    // blockers as well.
    const QSignalBlocker b5(ui->checkBoxEnableAutoUpgrade);
    // These three read the user key directly, with no application default behind it. A missing key
    // gives an empty text, which toInt turns into 0, so the box is unchecked.
    ui->checkBoxEnableAutoUpgrade->setChecked(config().value(QStringLiteral("user.autoupgrade.enable")).toInt() != 0);
    const QSignalBlocker b6(ui->checkBoxEnableAutoSearchSubtitles);
    ui->checkBoxEnableAutoSearchSubtitles->setChecked(
        config().value(QStringLiteral("user.subtitle.enable_auto_search")).toInt() != 0);
    const QSignalBlocker b7(ui->checkBoxEnableDolblyEffects);
    ui->checkBoxEnableDolblyEffects->setChecked(
        config().value(QStringLiteral("user.subtitle.enable_dolbly_effect")).toInt() != 0);
}

// Runs when the user picks an entry, even the one already shown; setCurrentIndex in the init
// method doesn't emit activated.
void PrefDialog::on_comboBoxLanguage_activated(int index)
{
    QString applied;
    ConfigFile::setLanguage(ui->comboBoxLanguage->itemText(index), applied);
    // What is stored is the string that was handed to setLanguage for its result, not the text of
    // the entry. The key is given without the "user." prefix under which initSettingsPanelLanguage
    // reads it.
    storeUserValue(QStringLiteral("language"), applied);
    // The dialog retranslates itself on the language change event.
}

// Works on the entry's name, as the language slot does; the file path kept as item data is not
// consulted here.
void PrefDialog::on_comboBoxTheme_activated(int index)
{
    QString applied;
    ConfigFile::setTheme(ui->comboBoxTheme->itemText(index), applied);
    storeUserValue(QStringLiteral("theme"), applied);
}

void PrefDialog::on_pushButtonChooseSnapshotPath_clicked()
{
    // Opens at the folder now in the field. DontResolveSymlinks keeps a chosen link as the user
    // sees it instead of replacing it by its target.
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), ui->lineEditScreenshotPath->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty string: field and stored path both stay as they were.
    if (folder.isEmpty())
        return;
    ui->lineEditScreenshotPath->setText(folder);
    storeUserValue(QStringLiteral("screenshot.path"), folder);
}

void PrefDialog::on_checkBoxEnableAutoUpgrade_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("autoupgrade.enable"), checked);
}

void PrefDialog::on_checkBoxEnableAutoSearchSubtitles_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("subtitle.enable_auto_search"), checked);
}

void PrefDialog::on_checkBoxEnableDolblyEffects_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("subtitle.enable_dolbly_effect"), checked);
}

// valueChanged comes for every change of the number, so stepping from 5 to 8 with the arrows calls
// storeUserValue three times, with "6", "7" and "8".
void PrefDialog::on_spinBoxProgramDockTimeout_valueChanged(int value)
{
    storeUserValue(QStringLiteral("programdock.timeout"), QString::number(value));
}

void PrefDialog::on_checkBoxEnableProgramDockAutoShow_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("program_dock.auto_show"), checked);
}

void PrefDialog::on_spinBoxControlWidgetAutoHideTimeout_valueChanged(int value)
{
    storeUserValue(QStringLiteral("control_widget.show_timeout_seconds"), QString::number(value));
}

void PrefDialog::on_checkBoxEnableAutoPlayLast_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("auto_start_play"), checked);
}

// Clears the user's values, then writes the file, then reloads the panels. The order counts:
// initAll reads the configuration, so running it earlier would show the old values again.
void PrefDialog::on_pushButtonResetToDefault_clicked()
{
    // The whole user configuration goes: ask first.
    const auto answer = QMessageBox::question(
        this, tr("Reset to default"),
        tr("Erase all your settings and return to the defaults?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default button, so pressing Enter at once keeps the settings. Anything but an
    // explicit Yes leaves the configuration alone.
    if (answer != QMessageBox::Yes)
        return;
    config().clearUserConfig();
    config().updateUserConfigFile();
    initAll();
}
