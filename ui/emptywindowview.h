#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// What the picture area shows while nothing plays: the logo, three large
// buttons to open something, and the key of the command list. Plain
// widgets on the window's palette, so it follows the skin.
class EmptyWindowView : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyWindowView(QWidget* parent = nullptr);

    QPushButton* openFileButton() const { return m_openFile; }
    QPushButton* openAddressButton() const { return m_openAddress; }
    QPushButton* addChannelListButton() const { return m_addChannelList; }
    QLabel* hintLabel() const { return m_hint; }

public Q_SLOTS:
    // The texts again (a new language, a changed key).
    void retranslate();

Q_SIGNALS:
    void openFileClicked();
    void openAddressClicked();
    void addChannelListClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_logo;
    QPushButton* m_openFile;
    QPushButton* m_openAddress;
    QPushButton* m_addChannelList;
    QLabel* m_hint;
};
