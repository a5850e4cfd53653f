// The dialog frame, and the About, License, Subtitle and OSD tabs.

#include "prefdialog.h"
#include "logging.h"
#include "programlist_files.h"
#include "ui_prefdialog.h"

#include "application.h"
#include "controlhelper.h"

#include <QDebug>
#include <QComboBox>
#include <QEvent>
#include <QPixmap>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTextCursor>

#ifndef ZENTAVO_VERSION
// Builds the preferences dialog, fills its controls from the configuration and writes a user key
// back as soon as a control changes. The constructor creates the form first; initAll() then runs
// the init method of each tab. The slots named after a control and its signal are connected by
// setupUi() and end in storeUserValue(), which saves only a value that differs from the stored
// one. Since those slots are live from setupUi() on, a control whose slot reacts to any change
// must have its signals blocked while it is loaded, or merely opening the dialog would store
// settings.
#define ZENTAVO_VERSION "unknown"
#endif

namespace {

// Fetched from the application on each call, so reads and writes here work on the program's one
// shared configuration.
ConfigFile& config()
{
    return Application::instance()->config();
}

// The OSD spin boxes and the settings they edit.
struct OsdSpinBox {
    // A pointer to member, so the table can be built before any form exists; initOnScreenDisplay()
    // applies it to the dialog's own form.
    QSpinBox* Ui_PrefDialog::*box;
    const char* key;
};

// Each key must be the same as the one the box's valueChanged slot writes further down. A new OSD
// box needs both a row here and a slot, or it would show one setting and save another.
const OsdSpinBox kOsdSpinBoxes[] = {
    {&Ui_PrefDialog::spinBoxOSDClearTimeoutSeconds, "onscreenmessage.clear_timeout_seconds"},
    {&Ui_PrefDialog::spinBoxOSDStatusClearTimeoutSeconds, "onscreenmessage.status_timeout_seconds"},
    {&Ui_PrefDialog::spinBoxOSDLeftX, "onscreenmessage.xleft"},
    {&Ui_PrefDialog::spinBoxOSDTopY, "onscreenmessage.ytop"},
    {&Ui_PrefDialog::spinBoxOSDFontSize, "onscreenmessage.fontsize"},
    {&Ui_PrefDialog::spinBoxOSDLineMargin, "onscreenmessage.line_margin"},
    {&Ui_PrefDialog::spinBoxOSDChannelBannerSeconds, "onscreenmessage.channel_banner_seconds"},
};

} // namespace

PrefDialog::PrefDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_PrefDialog)
    , m_defaultAudioDeviceText(tr("Default audio output device"))
{
    ui->setupUi(this);
    // Must follow setupUi(), which gives the dialog its size; fixed earlier, the dialog would be
    // stuck at the size of an empty window.
    setFixedSize(size());
    setMouseTracking(true);
    // Changing window flags hides a widget that is already visible, so this belongs in the
    // constructor, before the dialog is shown.
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    ui->tabWidget->setCurrentIndex(0);
    initAll();
    setFocus();
}

// Defined here and not in the header because the unique_ptr needs the complete Ui_PrefDialog to
// delete it, and the header only declares that class.
PrefDialog::~PrefDialog() = default;

// Needs the form in place. Some of these methods run again later, on a language change for
// instance, so each of those must clear its widgets before filling them.
void PrefDialog::initAll()
{
    initSettingsPanel();
    initAboutPanel();
    initLicensePanel();
    initAudioPanel();
    initVideoPanel();
    initRendererPanel();
    initSubtitlePanel();
    initShortcutPanel();
    initOnScreenDisplay();
    initIptvPanel();
}

// The comparison is with the user key alone, not with the default. Choosing the very value the
// default has, with no user key stored, therefore still writes it, and from then on the setting no
// longer follows the default. Callers use the result to reopen a device only after a real change.
bool PrefDialog::storeUserValue(const QString& key, const QString& value)
{
    const QString userKey = QStringLiteral("user.") + key;
    if (config().value(userKey) == value)
        return false;
    config()[userKey] = value;
    // Written to disk at once: the dialog has no separate step that applies or saves the changes.
    config().updateUserConfigFile();
    return true;
}

// Call it after the new value is stored, so that the output is opened again with the new setting
// in the configuration.
void PrefDialog::reopenAudio()
{
    // Without a main window (nothing plays) there is nothing to reopen.
    if (!ControlHelper::internal || !ControlHelper::corePlayer)
        return;
    QString result;
    ControlHelper::helperReopenAudio(result);
}

// Has the same guard as reopenAudio(): both pointers must be set before the helper is called.
void PrefDialog::reopenVideo()
{
    if (!ControlHelper::internal || !ControlHelper::corePlayer)
        return;
    QString result;
    ControlHelper::helperReopenVideo(result);
}

void PrefDialog::initAboutPanel()
{
    const QPixmap logo(QStringLiteral(":/share/images/logo"));
    // Stretched to the label's exact size, even if that changes the picture's proportions.
    ui->labelLogo->setPixmap(logo.scaled(ui->labelLogo->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    QTextEdit* about = ui->textEditAbout;
    about->clear();
    about->append(tr("Homepage:") + QLatin1Char(' ') + config().value(QStringLiteral("app.homepage")));
    // QStringLiteral takes a literal only, so a build that defines ZENTAVO_VERSION must define it
    // with its quotes, like the fallback above.
    about->append(tr("Version:") + QLatin1Char(' ') + QStringLiteral(ZENTAVO_VERSION));
    const QString buildFile = QCoreApplication::applicationDirPath() + QStringLiteral("/build_version.txt");
    // The file lies beside the executable. Without it the build, date and configuration path lines
    // are all left out.
    if (QFile::exists(buildFile)) {
        QHash<QString, QString> build;
        ConfigFile::loadConfigFileToHash(buildFile, build);
        about->append(tr("Build:") + QLatin1Char(' ') + build.value(QStringLiteral("build_version")));
        about->append(tr("Date:") + QLatin1Char(' ') + build.value(QStringLiteral("build_date")));
        about->append(tr("Config Path:") + QLatin1Char(' ') + ConfigFile::userBasePath());
    }
    // The limits the program lists really keep.
    about->append(tr("Favorites and channels: no limit"));
    about->append(tr("History: the latest %1 entries").arg(ProgramListFiles::kHistoryLimit));
    about->append(tr("Local files: the latest %1 entries").arg(ProgramListFiles::kLocalFilesLimit));
    about->append(tr("Disk images: the latest %1 entries").arg(ProgramListFiles::kDiskImagesLimit));
    // append() leaves the cursor and the view at the end; this brings the first line back into
    // sight.
    about->moveCursor(QTextCursor::Start);
}

// Shows the first licence text that exists: under the program's own directory, then in a share
// directory beside it, then in the built-in resources. For a program in /opt/app the first two are
// /opt/app/share/licenses/self/LICENSE and /opt/share/licenses/self/LICENSE.
void PrefDialog::initLicensePanel()
{
    ui->textEditLicense->clear();
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString relative = QStringLiteral("licenses/self/LICENSE");
    const QStringList candidates = {
        appDir + QStringLiteral("/share/") + relative,
        appDir + QStringLiteral("/../share/") + relative,
        QStringLiteral(":/share/") + relative,
    };
    for (int i = 0; i < candidates.size(); ++i) {
        const QString& path = candidates.at(i);
        if (i > 0)
            qCDebug(lcUi) << Q_FUNC_INFO << "try license file: " << path;
        if (!QFile::exists(path)) {
            qCDebug(lcUi) << Q_FUNC_INFO << "Current license file doesn't exist: " << path;
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qCDebug(lcUi) << Q_FUNC_INFO << "can't open license file: " << path << file.errorString();
            return;
        }
        ui->textEditLicense->append(QStringLiteral("LICENSE:\n") + QString::fromUtf8(file.readAll()));
        ui->textEditLicense->moveCursor(QTextCursor::Start);
        return;
    }
}

void PrefDialog::initSubtitlePanel()
{
    // The character sets a user is likely to need; the names are the ones
    // the text codecs know.
    static const struct {
        // The name is what gets stored, as item data. The text is only marked for translation here
        // and passes through tr() when the box is filled, so this static table serves every
        // language.
        const char* name;
        const char* text;
    } kCharsets[] = {
        {"auto", QT_TR_NOOP("Automatic")},
        {"UTF-8", QT_TR_NOOP("Unicode (UTF-8)")},
        {"Windows-1252", QT_TR_NOOP("Western European (Windows-1252)")},
        {"Windows-1250", QT_TR_NOOP("Central European (Windows-1250)")},
        {"ISO-8859-2", QT_TR_NOOP("Central European (ISO-8859-2)")},
        {"Windows-1251", QT_TR_NOOP("Cyrillic (Windows-1251)")},
        {"KOI8-R", QT_TR_NOOP("Cyrillic (KOI8-R)")},
        {"Windows-1253", QT_TR_NOOP("Greek (Windows-1253)")},
        {"Windows-1254", QT_TR_NOOP("Turkish (Windows-1254)")},
        {"Windows-1255", QT_TR_NOOP("Hebrew (Windows-1255)")},
        {"Windows-1256", QT_TR_NOOP("Arabic (Windows-1256)")},
        {"Windows-1257", QT_TR_NOOP("Baltic (Windows-1257)")},
        {"GBK", QT_TR_NOOP("Chinese Simplified (GBK)")},
        {"Big5", QT_TR_NOOP("Chinese Traditional (Big5)")},
        {"Shift_JIS", QT_TR_NOOP("Japanese (Shift_JIS)")},
        {"EUC-KR", QT_TR_NOOP("Korean (EUC-KR)")},
    };
    QComboBox* box = ui->comboBoxSubtitleCharset;
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& charset : kCharsets)
        box->addItem(tr(charset.text), QString::fromLatin1(charset.name));
    QString current = config().effectiveValue(QStringLiteral("subtitle.charset")).trimmed();
    if (current.isEmpty())
        current = QStringLiteral("auto");
    // MatchFixedString ignores case, so a stored "utf-8" still finds the "UTF-8" entry.
    int index = box->findData(current, Qt::UserRole, Qt::MatchFixedString);
    // One written into user.conf by hand is shown as it is.
    if (index < 0) {
        // The table has 16 entries, so an unknown name becomes item 16 and is selected. Left at
        // -1, the index would show an empty box and hide the setting in force.
        box->addItem(current, current);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// activated() comes only from a choice by the user, not from setCurrentIndex(). The item data is
// stored because the visible text changes with the language.
void PrefDialog::on_comboBoxSubtitleCharset_activated(int index)
{
    storeUserValue(QStringLiteral("subtitle.charset"), ui->comboBoxSubtitleCharset->itemData(index).toString());
}

void PrefDialog::initOnScreenDisplay()
{
    const QSignalBlocker blockCheck(ui->checkBoxEnableOSD);
    ui->checkBoxEnableOSD->setChecked(config().effectiveFlag(QStringLiteral("onscreenmessage.enable")));
    for (const OsdSpinBox& entry : kOsdSpinBoxes) {
        QSpinBox* box = (*ui).*entry.box;
        // setValue() clamps to the box's range. With signals blocked, neither the loaded value nor
        // a clamped one is written to the user key.
        const QSignalBlocker block(box);
        box->setValue(config().effectiveInt(QLatin1String(entry.key)));
    }
}

void PrefDialog::on_checkBoxEnableOSD_toggled(bool checked)
{
    storeUserFlag(QStringLiteral("onscreenmessage.enable"), checked);
}

void PrefDialog::on_spinBoxOSDClearTimeoutSeconds_valueChanged(int value)
{
    storeUserValue(QStringLiteral("onscreenmessage.clear_timeout_seconds"), QString::number(value));
}

void PrefDialog::on_spinBoxOSDStatusClearTimeoutSeconds_valueChanged(int value)
{
    storeUserValue(QStringLiteral("onscreenmessage.status_timeout_seconds"), QString::number(value));
}

void PrefDialog::on_spinBoxOSDLeftX_valueChanged(int value)
{
    storeUserValue(QStringLiteral("onscreenmessage.xleft"), QString::number(value));
}

void PrefDialog::on_spinBoxOSDTopY_valueChanged(int value)
{
    storeUserValue(QStringLiteral("onscreenmessage.ytop"), QString::number(value));
}

void PrefDialog::on_spinBoxOSDFontSize_valueChanged(int value)
{
    storeUserValue(QStringLiteral("onscreenmessage.fontsize"), QString::number(value));
}

void PrefDialog::on_spinBoxOSDLineMargin_valueChanged(int value)
{
    storeUserValue(QStringLiteral("onscreenmessage.line_margin"), QString::number(value));
}

void PrefDialog::on_spinBoxOSDChannelBannerSeconds_valueChanged(int value)
{
    storeUserValue(QStringLiteral("onscreenmessage.channel_banner_seconds"), QString::number(value));
}

// Lets the window be dragged by its background. The offset runs from the cursor to the window's
// corner: a window at (100, 100) pressed at (130, 120) gives (-30, -20), and a cursor moved to
// (200, 200) then puts the window at (170, 180).
void PrefDialog::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_dragOffset = pos() - event->globalPos();
}

void PrefDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on, so moves also arrive with no button held; both tests are needed to
    // keep the window still then.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() + m_dragOffset);
}

void PrefDialog::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
}

void PrefDialog::changeEvent(QEvent* event)
{
    // A new translation installed: the form's texts, and the shortcut
    // descriptions built in code.
    if (event->type() == QEvent::LanguageChange) {
        // This renews only the texts that come from the form. Lists filled in code with tr() keep
        // the old language until their init methods run again; the subtitle box also reads its
        // setting again, so the selection survives.
        ui->retranslateUi(this);
        initShortcutPanel();
        initRendererPanel();
        initSubtitlePanel();
    }
    QDialog::changeEvent(event);
}
