/*
 * Builds the logo, three large buttons and a hint line, and passes the buttons' clicks on as the
 * view's own signals. The constructor creates the widgets, lays them out, connects them and then
 * calls retranslate, which holds the texts. The same method runs again on a language change, so a
 * text set outside it would stay in the old language.
 */
#include "emptywindowview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The button comes without a text; retranslate sets it. Tab focus lets the keyboard reach it,
// while a click leaves the focus where it was. The font grows from the button's own size, so 10
// points become 14.
QPushButton* largeButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumSize(180, 56);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    button->setFont(font);
    return button;
}

} // namespace

EmptyWindowView::EmptyWindowView(QWidget* parent)
    : QWidget(parent)
    , m_logo(new QLabel(this))
    , m_openFile(largeButton(QStringLiteral("emptyOpenFileButton"), this))
    , m_openAddress(largeButton(QStringLiteral("emptyOpenAddressButton"), this))
    , m_addChannelList(largeButton(QStringLiteral("emptyAddChannelListButton"), this))
    , m_hint(new QLabel(this))
{
    setObjectName(QStringLiteral("emptyWindowView"));
    // Nothing of its own behind it: the black picture area shows through,
    // and with it what the player writes there ("Failed to play: …") and
    // the control bar's own look. The buttons follow the skin; the line
    // under them is light grey, readable on black whatever the skin.
    setAttribute(Qt::WA_TranslucentBackground);
    // A widget without a cursor of its own shows its parent's, so the arrow is set here to hold
    // whatever the parent uses.
    setCursor(Qt::ArrowCursor);
    m_logo->setObjectName(QStringLiteral("emptyLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    // The picture is fitted into 128 by 128 pixels with its proportions kept: 512 by 256 becomes
    // 128 by 64.
    m_logo->setPixmap(QPixmap(QStringLiteral(":/share/images/logo"))
                          .scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_hint->setObjectName(QStringLiteral("emptyHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    QPalette hintPalette = m_hint->palette();
    hintPalette.setColor(QPalette::WindowText, QColor(200, 200, 200));
    m_hint->setPalette(hintPalette);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    buttons->addStretch();
    for (QPushButton* button : {m_openFile, m_openAddress, m_addChannelList})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    // Spare height is split 2 to 3, which puts the content a little above the middle: of 500 spare
    // pixels 200 go above and 300 below.
    layout->addStretch(2);
    layout->addWidget(m_logo);
    layout->addSpacing(32);
    layout->addLayout(buttons);
    layout->addSpacing(24);
    layout->addWidget(m_hint);
    layout->addStretch(3);

    connect(m_openFile, &QPushButton::clicked, this, &EmptyWindowView::openFileClicked);
    connect(m_openAddress, &QPushButton::clicked, this, &EmptyWindowView::openAddressClicked);
    connect(m_addChannelList, &QPushButton::clicked, this, &EmptyWindowView::addChannelListClicked);
    retranslate();
}

void EmptyWindowView::retranslate()
{
    m_openFile->setText(tr("Open File"));
    m_openAddress->setText(tr("Open Address"));
    m_addChannelList->setText(tr("Add Channel List"));
    m_hint->setText(tr("Press %1 for the list of keyboard commands")
                        .arg(QKeySequence(Qt::Key_F1).toString(QKeySequence::NativeText)));
}

void EmptyWindowView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
