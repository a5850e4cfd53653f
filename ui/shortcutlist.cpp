/*
 * Builds the table of commands and keys anew on each refresh: rows() collects them, filtered()
 * picks those that match the search line, and refresh() writes them into the table. Nothing is
 * cached between refreshes, so typing in the search line reads the settings again as well.
 */
#include "shortcutlist.h"

#include "application.h"
#include "prefdialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

QKeySequence ShortcutListDialog::configuredKey(const QString& settingKey)
{
    Application* app = Application::instance();
    // Without an application object there are no settings to read, and the command counts as
    // having no key.
    if (!app)
        return QKeySequence();
    // Settings hold the portable spelling, which does not depend on the language; the native
    // spelling is used for display only.
    return QKeySequence::fromString(app->config().effectiveValue(settingKey), QKeySequence::PortableText);
}

QString ShortcutListDialog::withKey(const QString& text, const QString& settingKey)
{
    const QKeySequence key = configuredKey(settingKey);
    if (key.isEmpty())
        return text;
    // Both values go into one arg() call, so a "%1" inside the text is not taken for a
    // placeholder.
    return QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText));
}

// The first four rows have keys fixed here; the rest take theirs from the settings.
QList<ShortcutListDialog::Row> ShortcutListDialog::rows()
{
    // The window's own commands have the desktop's standard keys.
    QList<Row> rows{
        {tr("Open File…"), QKeySequence(QKeySequence::Open).toString(QKeySequence::NativeText)},
        {tr("Open Address…"), QKeySequence(Qt::CTRL | Qt::Key_L).toString(QKeySequence::NativeText)},
        {tr("Open Folder…"), QString()},
        {tr("Keyboard shortcuts"), QKeySequence(Qt::Key_F1).toString(QKeySequence::NativeText)
                                       + QStringLiteral(", ?")},
    };
    for (const QString& key : PrefDialog::shortcutKeysInPanelOrder())
        rows << Row{PrefDialog::getShortcutDescript(key), configuredKey(key).toString(QKeySequence::NativeText)};
    return rows;
}

QList<ShortcutListDialog::Row> ShortcutListDialog::filtered(const QList<Row>& rows, const QString& text)
{
    // Blanks around the text do not count, so a search line of spaces shows every row.
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return rows;
    QList<Row> found;
    for (const Row& row : rows) {
        if (row.command.contains(wanted, Qt::CaseInsensitive) || row.key.contains(wanted, Qt::CaseInsensitive))
            found << row;
    }
    return found;
}

ShortcutListDialog::ShortcutListDialog(QWidget* parent)
    : QDialog(parent)
    , m_search(new QLineEdit(this))
    , m_table(new QTableWidget(this))
{
    setObjectName(QStringLiteral("shortcutListDialog"));
    setWindowTitle(tr("Keyboard shortcuts"));
    m_search->setObjectName(QStringLiteral("shortcutSearch"));
    m_search->setPlaceholderText(tr("Search commands and keys"));
    m_search->setClearButtonEnabled(true);
    m_table->setObjectName(QStringLiteral("shortcutTable"));
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({tr("Command"), tr("Key")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_table);
    layout->addWidget(new QLabel(tr("Keys are changed in Preferences, on the Shortcuts tab."), this));
    // The clear button changes the text too, so it brings back the full list through the same
    // path.
    connect(m_search, &QLineEdit::textChanged, this, &ShortcutListDialog::refresh);
    resize(520, 560);
    // Fills the table at once, so table() has its rows before the dialog is first shown.
    refresh();
}

void ShortcutListDialog::showEvent(QShowEvent* event)
{
    // The search text from the last showing is kept, and the rows are filtered by it again.
    refresh();
    m_search->setFocus();
    QDialog::showEvent(event);
}

void ShortcutListDialog::refresh()
{
    const QList<Row> shown = filtered(rows(), m_search->text());
    // Cuts off the rows left over from a longer list. In those that remain, setItem() deletes the
    // old item and takes ownership of the new one.
    m_table->setRowCount(shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        m_table->setItem(i, 0, new QTableWidgetItem(shown[i].command));
        m_table->setItem(i, 1, new QTableWidgetItem(shown[i].key));
    }
}
