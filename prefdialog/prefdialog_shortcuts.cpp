// The Shortcuts tab: one row per shortcut key with an editor for its
// sequence.

#include "prefdialog.h"
#include "logging.h"
#include "ui_prefdialog.h"

#include "application.h"
#include "mainwindow.h"
#include "notavailable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QSignalBlocker>

namespace {

ConfigFile& config()
{
    return Application::instance()->config();
}

// This column is hidden and holds the configuration key of the row. updateShortcuts reads it to
// find out which binding belongs to which editor.
constexpr int kKeyColumn = 2;

// PortableText is the form that doesn't depend on platform or language, and it is also the form
// the change slot stores. Reading and writing must agree on it. A key with no value gives an empty
// sequence.
QKeySequence effectiveSequence(const QString& key)
{
    return QKeySequence::fromString(config().effectiveValue(key), QKeySequence::PortableText);
}

} // namespace

// Defines which shortcuts the panel knows. The table, the search for conflicts and the reset all
// walk this list, so a key missing here is neither shown, compared nor reset.
QStringList PrefDialog::shortcutKeysInPanelOrder()
{
    QStringList keys;
    const QStringList appKeys = config().keys(QStringLiteral("app"));
    for (const QString& key : MainWindow::shortcutCommandKeys()) {
        // A command without a key in the application's section gets no row.
        if (appKeys.contains(key))
            keys << key;
    }
    QStringList withoutCommand;
    for (const QString& key : appKeys) {
        // Collects the shortcut keys that no command claims and puts them after the others in
        // sorted order. With commands for "shortcut.b" and application keys "shortcut.c",
        // "shortcut.a" and "shortcut.b", the result is b, a, c.
        if (key.startsWith(QLatin1String("shortcut")) && !keys.contains(key))
            withoutCommand << key;
    }
    withoutCommand.sort();
    return keys + withoutCommand;
}

// Searches the table from the top and translates the match at the time of the call. The static
// table holds the untranslated texts, so a later change of language is picked up when the rows are
// built again.
QString PrefDialog::getShortcutDescript(const QString& key)
{
    // QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves it as it is. Its
    // context must be the same "PrefDialog" that is passed to translate below, or the lookup finds
    // nothing.
    static const struct {
        const char* key;
        const char* description;
    } kDescriptions[] = {
        {"shortcut.quit_program", QT_TRANSLATE_NOOP("PrefDialog", "Quit program")},
        {"shortcut.switch_subtitle_stream", QT_TRANSLATE_NOOP("PrefDialog", "Switch subtitle stream")},
        {"shortcut.coloration_toggle", QT_TRANSLATE_NOOP("PrefDialog", "Toggle monochrome/coloration")},
        {"shortcut.search_subtitle", QT_TRANSLATE_NOOP("PrefDialog", "Search subtitle online")},
        {"shortcut.seek_chapter_backward", QT_TRANSLATE_NOOP("PrefDialog", "Seek Chapter Backward")},
        {"shortcut.switch_video_stream", QT_TRANSLATE_NOOP("PrefDialog", "Switch video stream")},
        {"shortcut.switch_program_stream", QT_TRANSLATE_NOOP("PrefDialog", "Switch program stream")},
        {"shortcut.enable_disable_subtitle_toggle", QT_TRANSLATE_NOOP("PrefDialog", "Toggle enable/disable subtitle")},
        {"shortcut.screenshot", QT_TRANSLATE_NOOP("PrefDialog", "Take screenshot")},
        {"shortcut.record_toggle", QT_TRANSLATE_NOOP("PrefDialog", "Start/stop recording")},
        {"shortcut.timeshift_live", QT_TRANSLATE_NOOP("PrefDialog", "Back to live (timeshift)")},
        {"shortcut.show_information", QT_TRANSLATE_NOOP("PrefDialog", "Information")},
        {"shortcut.quit_fullscreen", QT_TRANSLATE_NOOP("PrefDialog", "Quit full screen")},
        {"shortcut.fullscreen_toggle", QT_TRANSLATE_NOOP("PrefDialog", "Toggle full/normal screen")},
        {"shortcut.show_control_widget", QT_TRANSLATE_NOOP("PrefDialog", "Show control widget")},
        {"shortcut.switch_audio_stream", QT_TRANSLATE_NOOP("PrefDialog", "Switch audio stream")},
        {"shortcut.seek_chapter_forward", QT_TRANSLATE_NOOP("PrefDialog", "Seek chapter forward")},
        {"shortcut.audio_decrease", QT_TRANSLATE_NOOP("PrefDialog", "Decrease audio volume")},
        {"shortcut.audio_increase", QT_TRANSLATE_NOOP("PrefDialog", "Increase audio volume")},
        {"shortcut.play_pause_toggle", QT_TRANSLATE_NOOP("PrefDialog", "Toggle play/pause")},
        {"shortcut.seek_forward", QT_TRANSLATE_NOOP("PrefDialog", "Seek forward")},
        {"shortcut.seek_backward", QT_TRANSLATE_NOOP("PrefDialog", "Seek backward")},
        {"shortcut.toggle_favorite", QT_TRANSLATE_NOOP("PrefDialog", "Toggle favorite")},
        {"shortcut.audio_stereo_channels_toggle", QT_TRANSLATE_NOOP("PrefDialog", "Toggle audio channels")},
        {"shortcut.video_aspection_toggle", QT_TRANSLATE_NOOP("PrefDialog", "Toggle video aspection")},
        {"shortcut.channel_next", QT_TRANSLATE_NOOP("PrefDialog", "Next channel")},
        {"shortcut.channel_next_alt", QT_TRANSLATE_NOOP("PrefDialog", "Next channel (second key)")},
        {"shortcut.channel_previous", QT_TRANSLATE_NOOP("PrefDialog", "Previous channel")},
        {"shortcut.channel_previous_alt", QT_TRANSLATE_NOOP("PrefDialog", "Previous channel (second key)")},
        {"shortcut.channel_back", QT_TRANSLATE_NOOP("PrefDialog", "Back to the channel watched before")},
        {"shortcut.guide", QT_TRANSLATE_NOOP("PrefDialog", "Programme guide")},
    };
    // Keys of commands that do nothing in this version: still editable and
    // stored, but their rows say so.
    static const char* const kNotAvailable[] = {"shortcut.coloration_toggle", "shortcut.search_subtitle"};
    for (const auto& entry : kDescriptions) {
        if (key != QLatin1String(entry.key))
            continue;
        const QString name = QCoreApplication::translate("PrefDialog", entry.description);
        // The unavailable commands are matched by key and not by description, so the mark doesn't
        // depend on the language.
        for (const char* unavailable : kNotAvailable) {
            if (key == QLatin1String(unavailable))
                return notAvailableName(name);
        }
        return name;
    }
    // A key from the configuration that the table above doesn't list still gets a row, under this
    // general name.
    return tr("Unknown shortcut");
}

// Builds the table from nothing and can run again: clear drops items and headers, and setting the
// row count to 0 also removes the rows with their editors.
void PrefDialog::initShortcutPanel()
{
    QTableWidget* table = ui->tableWidgetShortcuts;
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(3);
    // There are two labels for three columns because the third is the hidden key column. The
    // stretched last section is then the shortcut column.
    table->setHorizontalHeaderLabels({tr("Description"), tr("Shortcut")});
    table->setColumnHidden(kKeyColumn, true);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setFrameShape(QFrame::NoFrame);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This stops in-place editing of the text cells. The sequence editors are widgets placed in
    // the cells and keep taking input.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setColumnWidth(0, table->width() / 2);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const QStringList keys = shortcutKeysInPanelOrder();
    for (const QString& key : keys) {
        const int row = table->rowCount();
        table->insertRow(row);
        // The sequence goes in through the constructor, before the signal is connected below, so
        // building a row doesn't look like a binding typed by the user.
        auto* editor = new QKeySequenceEdit(effectiveSequence(key), this);
        // The object name carries the configuration key to the change slot, which learns from its
        // sender which shortcut was edited. It must stay equal to the text in the hidden column.
        editor->setObjectName(key);
        table->setItem(row, 0, new QTableWidgetItem(getShortcutDescript(key)));
        // The table takes ownership of the editor here and deletes it together with the row.
        table->setCellWidget(row, 1, editor);
        table->setItem(row, kKeyColumn, new QTableWidgetItem(key));
        connect(editor, &QKeySequenceEdit::keySequenceChanged, this,
                &PrefDialog::on_keySequenceEditKeySequenceChanged);
    }
    ui->labelShortcutMessage->clear();
}

// Puts the bindings in force into the existing editors without rebuilding the rows, so selection
// and scroll position are kept.
void PrefDialog::updateShortcuts()
{
    QTableWidget* table = ui->tableWidgetShortcuts;
    for (int row = 0; row < table->rowCount(); ++row) {
        auto* editor = qobject_cast<QKeySequenceEdit*>(table->cellWidget(row, 1));
        const QTableWidgetItem* key = table->item(row, kKeyColumn);
        if (!editor || !key)
            continue;
        // Without the blocker the change slot would treat the loaded sequence as one the user had
        // just recorded.
        const QSignalBlocker block(editor);
        editor->setKeySequence(effectiveSequence(key->text()));
    }
}

// Returns the first other key whose binding in force equals the sequence, or an empty string. The
// sequence must not be empty, since it would then match any other shortcut that has no binding.
QString PrefDialog::shortcutBoundElsewhere(const QKeySequence& sequence, const QString& key) const
{
    for (const QString& other : shortcutKeysInPanelOrder()) {
        if (other != key && effectiveSequence(other) == sequence)
            return other;
    }
    return QString();
}

// Checks what an editor recorded and either stores it or puts the old binding back. Every
// setKeySequence in here is blocked, because its signal would lead straight back into this slot.
void PrefDialog::on_keySequenceEditKeySequenceChanged(const QKeySequence& recorded)
{
    auto* editor = qobject_cast<QKeySequenceEdit*>(sender());
    // An editor reports an empty sequence when it is cleared. Returning here keeps the stored
    // binding, and it also ensures that recorded[0] below exists.
    if (!editor || recorded.isEmpty())
        return;
    const QString key = editor->objectName();
    // The keyboard matches one key (with its modifiers): the first one
    // recorded is the binding.
    const QKeySequence sequence(recorded[0]);
    const QString text = sequence.toString(QKeySequence::PortableText);
    // Backspace on its own is refused, while "Ctrl+Backspace" has a different text and passes. If
    // the binding is "S" and "S, T" was recorded, the first key equals the binding, so the editor
    // goes back to "S" and nothing is written.
    if (text.isEmpty() || text == QLatin1String("Backspace") || sequence == effectiveSequence(key)) {
        // Nothing to store: the editor shows the binding in force again.
        const QSignalBlocker block(editor);
        editor->setKeySequence(effectiveSequence(key));
        return;
    }
    const QString other = shortcutBoundElsewhere(sequence, key);
    if (!other.isEmpty()) {
        // The message shows the native form, as the user knows the keys from the desktop;
        // comparing and storing don't use that form.
        ui->labelShortcutMessage->setText(tr("%1 is already the shortcut of \"%2\".")
                                             .arg(sequence.toString(QKeySequence::NativeText),
                                                  getShortcutDescript(other)));
        const QSignalBlocker block(editor);
        editor->setKeySequence(effectiveSequence(key));
        return;
    }
    ui->labelShortcutMessage->clear();
    // If further keys were cut off, the editor still shows them, so it is set to the one key that
    // is stored.
    if (sequence != recorded) {
        const QSignalBlocker block(editor);
        editor->setKeySequence(sequence);
    }
    storeUserValue(key, text);
}

void PrefDialog::on_pushButtonResetShortcuts_clicked()
{
    // Back to following the application's sequences: the user keys go.
    bool changed = false;
    for (const QString& key : shortcutKeysInPanelOrder()) {
        // An empty user value counts as not set, so the entry is emptied instead of removed. The
        // flag lets the file be written once after the loop, or not at all if there was nothing to
        // reset.
        if (!config().value(QStringLiteral("user.") + key).isEmpty()) {
            config()[QStringLiteral("user.") + key] = QString();
            qCDebug(lcUi) << Q_FUNC_INFO << "user." + key + "=";
            changed = true;
        }
    }
    if (changed)
        config().updateUserConfigFile();
    // Runs even when nothing was stored, so that all the editors show the application's sequences
    // again.
    updateShortcuts();
    ui->labelShortcutMessage->clear();
}
