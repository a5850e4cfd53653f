#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>
#include <QString>

class QLineEdit;
class QTableWidget;

// "Keyboard shortcuts": every command with the key it has now (read from
// the shortcut settings each time it is shown, so a changed key shows
// changed), with a search line over names and keys.
class ShortcutListDialog : public QDialog
{
    Q_OBJECT

public:
    struct Row {
        QString command;
        QString key; // as the desktop writes it, e.g. "Ctrl+O"; empty when none
    };

    // The window's own commands (open, this list), then every bindable
    // command in the order of the preferences' Shortcuts tab.
    static QList<Row> rows();
    // The rows whose command or key holds text (any case); all for empty.
    static QList<Row> filtered(const QList<Row>& rows, const QString& text);
    // The configured key of a shortcut setting (e.g. "shortcut.play_pause_toggle").
    static QKeySequence configuredKey(const QString& settingKey);
    // "text (key)", or text alone when the setting has no key.
    static QString withKey(const QString& text, const QString& settingKey);

    explicit ShortcutListDialog(QWidget* parent = nullptr);

    QLineEdit* searchLine() const { return m_search; }
    QTableWidget* table() const { return m_table; }

public Q_SLOTS:
    // Reads the keys again and shows the rows the search line matches.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_search;
    QTableWidget* m_table;
};
