/*
 * Rebuilds a menu from the tracks a source reports now; a chosen action calls back into that
 * source. The actions keep the bare source pointer, so the source must live until the menu is
 * filled again or destroyed. Without a source the menu still fills, with disabled entries.
 */
#include "trackmenu.h"

#include "notavailable.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>

void TrackMenu::fill(QMenu* menu, TrackKind kind, TrackSource* source, QWidget* dialogParent)
{
    menu->clear();
    menu->setToolTipsVisible(true);
    const QList<TrackMenuEntry> entries = source ? source->tracks(kind) : QList<TrackMenuEntry>();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    bool anyChecked = false;
    for (const TrackMenuEntry& entry : entries) {
        QAction* action = menu->addAction(entry.label);
        action->setCheckable(true);
        action->setChecked(entry.checked);
        anyChecked = anyChecked || entry.checked;
        group->addAction(action);
        // Copied out because the action fires long after the loop. It is the source's own number
        // for the track, which need not be the place in the menu.
        const int index = entry.index;
        QObject::connect(action, &QAction::triggered, menu, [source, kind, index] { source->selectTrack(kind, index); });
    }
    if (kind != TrackKind::Subtitle) {
        if (entries.isEmpty())
            menu->addAction(QCoreApplication::translate("TrackMenu", "(none)"))->setEnabled(false);
        return;
    }

    // Subtitles can be switched off, and a file can be added.
    QAction* off = menu->addAction(QCoreApplication::translate("TrackMenu", "Off"));
    off->setObjectName(QStringLiteral("subtitleOff"));
    off->setCheckable(true);
    // With two subtitle tracks and neither checked, Off carries the mark. Being in the exclusive
    // group, it loses the mark when a track is chosen.
    off->setChecked(!anyChecked);
    off->setEnabled(source != nullptr);
    group->addAction(off);
    if (source)
        QObject::connect(off, &QAction::triggered, menu, [source] { source->selectTrack(TrackKind::Subtitle, -1); });
    menu->addSeparator();
    QAction* load = menu->addAction(QCoreApplication::translate("TrackMenu", "Load subtitle file…"));
    load->setObjectName(QStringLiteral("loadSubtitleFile"));
    if (!source || !source->canLoadSubtitleFile()) {
        load->setEnabled(false);
        load->setToolTip(notAvailableText());
        return;
    }
    // The widget may be gone by the time the action fires; the pointer is then null and the dialog
    // opens without a parent.
    QPointer<QWidget> parent = dialogParent;
    QObject::connect(load, &QAction::triggered, menu, [source, parent] {
        const QString path = QFileDialog::getOpenFileName(
            parent, QCoreApplication::translate("TrackMenu", "Load subtitle file"), QString(),
            QCoreApplication::translate("TrackMenu", "Subtitles (*.srt *.ass *.ssa *.vtt *.sub *.idx *.sup);;All files (*)"));
        // A cancelled dialog gives an empty path, and the source is left alone.
        if (!path.isEmpty())
            source->loadSubtitleFile(path);
    });
}
