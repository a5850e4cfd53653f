#pragma once

#include "epgstore.h"

#include <QWidget>

class EpgService;
class GuideGrid;
class ProgramListFiles;
class QComboBox;
class QLabel;
class QLineEdit;

// The programme guide: the IPTV channels as rows (narrowed to a group of
// the list and by a filter, as the dock narrows them), time across, the
// selected programme's description below.
class GuideWindow : public QWidget
{
    Q_OBJECT

public:
    GuideWindow(const ProgramListFiles& lists, EpgService* service, QWidget* parent = nullptr);

    GuideGrid* grid() const { return m_grid; }
    QLabel* descriptionLabel() const { return m_description; }
    QLineEdit* filterLine() const { return m_filter; }
    QComboBox* groupBox() const { return m_group; }

    // Shows the window over the channels that hold filter in their names,
    // scrolled to the present time.
    void showGuide(const QString& filter = QString());

public Q_SLOTS:
    // The channels changed: the rows are built again.
    void rebuild();

Q_SIGNALS:
    // A channel of the IPTV list (its position) is to be played.
    void channelChosen(int position);
    // A past programme of a channel with an archive is to be played.
    void catchupChosen(int position, const EpgProgramme& programme);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillGroups();
    void showSelection();
    void retranslate();

    const ProgramListFiles& m_lists;
    EpgService* m_service;
    GuideGrid* m_grid;
    QComboBox* m_group;
    QLineEdit* m_filter;
    QLabel* m_description;
};
