// Makes the fourteen skins of the player from the small table
// below: for each skin a style sheet "<name>.css" and a folder "<name>" with
// its 18 images, all drawn here from the skin's two colours, and a resource
// file "skins.qrc" one level up listing them under ":/share/themes/skins".
// The build runs it (see CMakeLists.txt):
//
//   zentavo_make_skins OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/skins/... and OUTPUT_FOLDER/skins.qrc.

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>
#include <functional>

namespace {

// One row of the table. Both colours are "#RRGGBB" text that Colours turns into QColor; every
// other shade is worked out from these two.
struct Skin
{
    // Names the style sheet and the image folder, and replaces @NAME in the sheet's image
    // addresses, so the three stay in step.
    const char* name;
    const char* palette; // the palette colour: the window and panel background
    const char* text;    // the text colour
};

// Each skin: its palette colour and its text colour.
const Skin kSkins[] = {
    {"bf", "#2A2C32", "#FFFFFE"},         {"black", "#464646", "#F0F0F0"},
    {"blue", "#CFDDEE", "#324C6C"},       {"darkblack", "#1F2026", "#D7E2E9"},
    {"darkblue", "#0E1A32", "#7AAFE3"},   {"darkgray", "#EBECF0", "#5D5C6C"},
    {"flatblack", "#2E2F30", "#BEC0C2"},  {"flatwhite", "#FFFFFF", "#57595B"},
    {"gray", "#F0F0F0", "#000000"},       {"lightblack", "#616F76", "#E7ECF0"},
    {"lightblue", "#EAF7FF", "#386487"},  {"lightgray", "#F0F0F0", "#6F6F6F"},
    {"psblack", "#444444", "#DCDCDC"},    {"silvery", "#F5F5F5", "#000000"},
};

// The images made for every skin. A name here is tied to two other places: image() picks the
// drawing by it, and styleSheet() refers to it in its url() entries. Change a name in all three,
// because image() draws a radio button for a name it does not know.
const char* const kImages[] = {
    "add_bottom.png",
    "add_left.png",
    "add_right.png",
    "add_top.png",
    "branch_close.png",
    "branch_open.png",
    "calendar_nextmonth.png",
    "calendar_prevmonth.png",
    "checkbox_checked.png",
    "checkbox_checked_disable.png",
    "checkbox_parcial.png",
    "checkbox_parcial_disable.png",
    "checkbox_unchecked.png",
    "checkbox_unchecked_disable.png",
    "radiobutton_checked.png",
    "radiobutton_checked_disable.png",
    "radiobutton_unchecked.png",
    "radiobutton_unchecked_disable.png",
};

// `amount` of the way from a to b.
QColor mix(const QColor& a, const QColor& b, double amount)
{
    // Adding 0.5 before the cut to int rounds to the nearest value, which holds because a blend of
    // two channels with an amount from 0 to 1 is never negative. For "black", red goes from 70
    // towards 240: at 0.08 that is 70 + 13.6 + 0.5 = 84.1, so 84.
    auto channel = [amount](int from, int to) { return int(from + (to - from) * amount + 0.5); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// The colours every rule and image of one skin is made of.
struct Colours
{
    // These two must stay declared before the other colours: members are initialised in the order
    // of declaration, and each mix() below reads both.
    QColor palette, text;
    QColor light;    // hovered and alternate rows, headers, buttons
    QColor selected; // selected rows, pressed buttons
    QColor border;
    QColor disabled; // text and marks of disabled widgets

    // The shades are steps from the background towards the text, so a dark skin gets lighter ones
    // and a light skin darker ones without a case for either. For "gray" (240 towards 0) the
    // channels become 221 for light, 187 for selected, 156 for border and 132 for disabled.
    explicit Colours(const Skin& skin)
        : palette(skin.palette)
        , text(skin.text)
        , light(mix(palette, text, 0.08))
        , selected(mix(palette, text, 0.22))
        , border(mix(palette, text, 0.35))
        , disabled(mix(palette, text, 0.45))
    {
    }
};

// The drawing functions use plain pixel positions around the centre (8, 8) and nothing scales
// them, so another size here needs new coordinates there. The sheet also shows the indicators at
// 16px.
constexpr int kImageSize = 16;

// The shared canvas of all images. The callback runs before this returns and is not kept, which is
// why the callers' lambdas may capture their arguments by reference.
QImage drawn(const std::function<void(QPainter&)>& draw)
{
    QImage image(kImageSize, kImageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this the area around a shape would be garbage
    // instead of see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

// A filled triangle pointing `direction` degrees clockwise from up.
QImage arrow(const QColor& colour, int direction)
{
    // The triangle is defined once, pointing up around the origin, and the painter is moved and
    // turned to place it.
    return drawn([&](QPainter& p) {
        p.translate(8, 8);
        // Turning after the move to (8, 8) makes the centre of the image the pivot. As y grows
        // downwards, positive degrees turn clockwise: 90 takes the tip from (0, -3) to (3, 0),
        // pointing right.
        p.rotate(direction);
        QPainterPath path;
        path.moveTo(0, -3);
        path.lineTo(4.5, 2.5);
        path.lineTo(-4.5, 2.5);
        path.closeSubpath();
        p.fillPath(path, colour);
    });
}

// An open chevron pointing `direction` degrees clockwise from up.
QImage chevron(const QColor& colour, int direction)
{
    return drawn([&](QPainter& p) {
        p.translate(8, 8);
        p.rotate(direction);
        // The round caps and the 2 pixel pen reach one pixel past the points, so the 8 wide line
        // takes up 10 pixels, still within the image at any of the turns used.
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(-4, 2.5), QPointF(0, -2), QPointF(4, 2.5)}));
    });
}

// What is drawn inside the box; Partial is the filled square for the indeterminate state of a
// three-state box.
enum class Mark { None, Check, Partial };

// Draws the box first and the mark over it. A disabled box differs only in colour: a paler frame
// and mark, and the light shade as its filling.
QImage checkbox(const Colours& c, Mark mark, bool enabled)
{
    const QColor frame = enabled ? c.text : c.disabled;
    return drawn([&](QPainter& p) {
        p.setPen(QPen(frame, 1));
        p.setBrush(enabled ? c.palette : c.light);
        // The half pixel offsets put the 1 pixel pen exactly on whole pixels: a line centred on
        // 1.5 covers 1 to 2. On whole coordinates antialiasing would smear it over two rows.
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
        if (mark == Mark::Check) {
            p.setPen(QPen(frame, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
        } else if (mark == Mark::Partial) {
            // Without this the square would also get the frame's outline and grow by half a pixel
            // on each side.
            p.setPen(Qt::NoPen);
            p.setBrush(frame);
            p.drawRect(QRectF(4.5, 4.5, 7, 7));
        }
    });
}

// The counterpart of checkbox() with a circle and a dot. Radius 6.5 plus half the pen reaches from
// 1 to 15, the same extent as the box, so both kinds line up.
QImage radiobutton(const Colours& c, bool checked, bool enabled)
{
    const QColor frame = enabled ? c.text : c.disabled;
    return drawn([&](QPainter& p) {
        p.setPen(QPen(frame, 1));
        p.setBrush(enabled ? c.palette : c.light);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(frame);
            p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
        }
    });
}

// Turns a name from kImages into its drawing. The arrows and chevrons are matched by their full
// names, the indicators by the start of the name plus the "_disable" part.
QImage image(const QString& file, const Colours& c)
{
    if (file == "add_top.png")
        return arrow(c.text, 0);
    if (file == "add_right.png")
        return arrow(c.text, 90);
    if (file == "add_bottom.png")
        return arrow(c.text, 180);
    if (file == "add_left.png")
        return arrow(c.text, 270);
    // A closed branch points right and an open one down, so these two are the same pictures as
    // add_right.png and add_bottom.png.
    if (file == "branch_close.png")
        return arrow(c.text, 90);
    if (file == "branch_open.png")
        return arrow(c.text, 180);
    if (file == "calendar_nextmonth.png")
        return chevron(c.text, 90);
    if (file == "calendar_prevmonth.png")
        return chevron(c.text, 270);
    // Covers the checkboxes and the radio buttons alike: "checkbox_checked_disable.png" gives
    // false here and still matches the "checkbox_checked" test below.
    const bool enabled = !file.contains("_disable");
    if (file.startsWith("checkbox_checked"))
        return checkbox(c, Mark::Check, enabled);
    if (file.startsWith("checkbox_parcial"))
        return checkbox(c, Mark::Partial, enabled);
    if (file.startsWith("checkbox_unchecked"))
        return checkbox(c, Mark::None, enabled);
    // Whatever is left counts as a radio button. "radiobutton_unchecked" does not start with
    // "radiobutton_checked", so it gets no dot.
    return radiobutton(c, file.startsWith("radiobutton_checked"), enabled);
}

// The style sheet. It must start with "QPalette{background:" and the palette
// colour (the skin operation reads characters 20 to 26); images are named
// "./<skin>/<file>", which the skin operation points into the skin's folder.
// Nothing else in it may hold "./" or "~".
QString styleSheet(const Skin& skin, const Colours& c)
{
    // The text has to begin directly after the opening bracket: "QPalette{background:" is 20
    // characters long, which puts the "#" at position 20, and a line break in front would shift
    // it. The @ words are placeholders filled in below.
    QString sheet = QString::fromLatin1(R"(QPalette{background:@PALETTE}
*{outline:0px;color:@TEXT;}
QMainWindow,QDialog,QDockWidget,QStackedWidget,QWidget[form="true"],QWidget[form="bottom"],QWidget[form="title"],QWidget[nav="left"],QWidget[nav="top"]{background:@PALETTE;}
QWidget[form="title"],QWidget[nav="top"]{border-bottom:1px solid @BORDER;}
QWidget[form="bottom"]{border-top:1px solid @BORDER;}
QWidget[nav="left"]{border-right:1px solid @BORDER;}
QWidget[nav="left"] QAbstractButton,QWidget[nav="top"] QAbstractButton{background:transparent;border:none;border-radius:0px;padding:6px 12px;}
QWidget[nav="left"] QAbstractButton:hover,QWidget[nav="top"] QAbstractButton:hover{background:@LIGHT;}
QWidget[nav="left"] QAbstractButton:checked,QWidget[nav="top"] QAbstractButton:checked{background:@SELECTED;}
QWidget[model="true"]{border:1px solid @BORDER;border-radius:4px;background:@LIGHT;}
QWidget[video="true"]{background:#000000;border:1px solid @BORDER;}
QDockWidget::title{background:@LIGHT;padding:4px;border-bottom:1px solid @BORDER;}
QLabel,QCheckBox,QRadioButton,QGroupBox{background:transparent;}
QGroupBox{border:1px solid @BORDER;border-radius:4px;margin-top:10px;padding-top:6px;}
QGroupBox::title{subcontrol-origin:margin;left:8px;padding:0px 3px;}
QLineEdit,QTextEdit,QPlainTextEdit,QSpinBox,QDoubleSpinBox,QComboBox,QDateEdit,QTimeEdit,QDateTimeEdit,QKeySequenceEdit{background:@PALETTE;border:1px solid @BORDER;border-radius:3px;padding:2px 4px;selection-background-color:@TEXT;selection-color:@PALETTE;}
QLineEdit:focus,QTextEdit:focus,QPlainTextEdit:focus,QSpinBox:focus,QDoubleSpinBox:focus,QComboBox:focus,QDateEdit:focus,QTimeEdit:focus,QDateTimeEdit:focus{border:1px solid @TEXT;}
QLineEdit:disabled,QTextEdit:disabled,QSpinBox:disabled,QDoubleSpinBox:disabled,QComboBox:disabled,QDateEdit:disabled,QTimeEdit:disabled,QDateTimeEdit:disabled,QPushButton:disabled,QToolButton:disabled,QCheckBox:disabled,QRadioButton:disabled,QLabel:disabled{color:@DISABLED;}
QPushButton,QToolButton{background:@LIGHT;border:1px solid @BORDER;border-radius:3px;padding:4px 10px;}
QPushButton:hover,QToolButton:hover{background:@SELECTED;}
QPushButton:pressed,QToolButton:pressed,QPushButton:checked,QToolButton:checked{background:@BORDER;}
QPushButton:focus{border:1px solid @TEXT;}
QAbstractItemView,QTreeView,QListView,QTableView{background:@PALETTE;alternate-background-color:@LIGHT;border:1px solid @BORDER;selection-background-color:@SELECTED;selection-color:@TEXT;}
QAbstractItemView::item:hover{background:@LIGHT;}
QAbstractItemView::item:selected{background:@SELECTED;color:@TEXT;}
QTreeView::branch:closed:has-children{image:url(./@NAME/branch_close.png);}
QTreeView::branch:open:has-children{image:url(./@NAME/branch_open.png);}
QHeaderView,QHeaderView::section,QTableCornerButton::section{background:@LIGHT;border:none;border-right:1px solid @BORDER;border-bottom:1px solid @BORDER;padding:3px;}
QTabWidget::pane{border:1px solid @BORDER;background:@PALETTE;}
QTabBar::tab{background:@LIGHT;border:1px solid @BORDER;padding:4px 12px;margin-right:-1px;}
QTabBar::tab:selected{background:@PALETTE;border-bottom-color:@PALETTE;}
QTabBar::tab:hover{background:@SELECTED;}
QCheckBox::indicator,QRadioButton::indicator,QAbstractItemView::indicator,QGroupBox::indicator{width:16px;height:16px;}
QCheckBox::indicator:unchecked,QAbstractItemView::indicator:unchecked,QGroupBox::indicator:unchecked{image:url(./@NAME/checkbox_unchecked.png);}
QCheckBox::indicator:unchecked:disabled,QAbstractItemView::indicator:unchecked:disabled,QGroupBox::indicator:unchecked:disabled{image:url(./@NAME/checkbox_unchecked_disable.png);}
QCheckBox::indicator:checked,QAbstractItemView::indicator:checked,QGroupBox::indicator:checked{image:url(./@NAME/checkbox_checked.png);}
QCheckBox::indicator:checked:disabled,QAbstractItemView::indicator:checked:disabled,QGroupBox::indicator:checked:disabled{image:url(./@NAME/checkbox_checked_disable.png);}
QCheckBox::indicator:indeterminate,QAbstractItemView::indicator:indeterminate{image:url(./@NAME/checkbox_parcial.png);}
QCheckBox::indicator:indeterminate:disabled,QAbstractItemView::indicator:indeterminate:disabled{image:url(./@NAME/checkbox_parcial_disable.png);}
QRadioButton::indicator:unchecked{image:url(./@NAME/radiobutton_unchecked.png);}
QRadioButton::indicator:unchecked:disabled{image:url(./@NAME/radiobutton_unchecked_disable.png);}
QRadioButton::indicator:checked{image:url(./@NAME/radiobutton_checked.png);}
QRadioButton::indicator:checked:disabled{image:url(./@NAME/radiobutton_checked_disable.png);}
QSpinBox::up-button,QDoubleSpinBox::up-button,QDateEdit::up-button,QTimeEdit::up-button,QDateTimeEdit::up-button,QSpinBox::down-button,QDoubleSpinBox::down-button,QDateEdit::down-button,QTimeEdit::down-button,QDateTimeEdit::down-button{width:16px;border:none;background:transparent;}
QSpinBox::up-arrow,QDoubleSpinBox::up-arrow,QDateEdit::up-arrow,QTimeEdit::up-arrow,QDateTimeEdit::up-arrow{image:url(./@NAME/add_top.png);width:10px;height:10px;}
QSpinBox::down-arrow,QDoubleSpinBox::down-arrow,QDateEdit::down-arrow,QTimeEdit::down-arrow,QDateTimeEdit::down-arrow{image:url(./@NAME/add_bottom.png);width:10px;height:10px;}
QComboBox::drop-down,QDateEdit::drop-down,QDateTimeEdit::drop-down{border:none;width:18px;}
QComboBox::down-arrow,QDateEdit[calendarPopup="true"]::down-arrow,QDateTimeEdit[calendarPopup="true"]::down-arrow{image:url(./@NAME/add_bottom.png);width:10px;height:10px;}
QComboBox QAbstractItemView{border:1px solid @BORDER;}
QCalendarWidget QWidget#qt_calendar_navigationbar{background:@LIGHT;}
QCalendarWidget QToolButton{border:none;background:transparent;padding:2px 6px;}
QCalendarWidget QToolButton#qt_calendar_prevmonth{qproperty-icon:url(./@NAME/calendar_prevmonth.png);}
QCalendarWidget QToolButton#qt_calendar_nextmonth{qproperty-icon:url(./@NAME/calendar_nextmonth.png);}
QScrollBar:horizontal{background:@LIGHT;height:12px;margin:0px 12px 0px 12px;border:none;}
QScrollBar:vertical{background:@LIGHT;width:12px;margin:12px 0px 12px 0px;border:none;}
QScrollBar::handle{background:@BORDER;border-radius:4px;}
QScrollBar::handle:horizontal{min-width:20px;margin:2px 0px;}
QScrollBar::handle:vertical{min-height:20px;margin:0px 2px;}
QScrollBar::handle:hover{background:@DISABLED;}
QScrollBar::add-line:horizontal{subcontrol-position:right;subcontrol-origin:margin;width:12px;border:none;background:@LIGHT;}
QScrollBar::sub-line:horizontal{subcontrol-position:left;subcontrol-origin:margin;width:12px;border:none;background:@LIGHT;}
QScrollBar::add-line:vertical{subcontrol-position:bottom;subcontrol-origin:margin;height:12px;border:none;background:@LIGHT;}
QScrollBar::sub-line:vertical{subcontrol-position:top;subcontrol-origin:margin;height:12px;border:none;background:@LIGHT;}
QScrollBar::left-arrow{image:url(./@NAME/add_left.png);width:10px;height:10px;}
QScrollBar::right-arrow{image:url(./@NAME/add_right.png);width:10px;height:10px;}
QScrollBar::up-arrow{image:url(./@NAME/add_top.png);width:10px;height:10px;}
QScrollBar::down-arrow{image:url(./@NAME/add_bottom.png);width:10px;height:10px;}
QScrollBar::add-page,QScrollBar::sub-page{background:none;}
QMenu{background:@PALETTE;border:1px solid @BORDER;padding:2px;}
QMenu::item{padding:4px 20px 4px 20px;background:transparent;}
QMenu::item:selected{background:@SELECTED;}
QMenu::separator{height:1px;background:@BORDER;margin:3px 6px;}
QToolTip{background:@PALETTE;color:@TEXT;border:1px solid @BORDER;padding:2px;}
QProgressBar{background:@LIGHT;border:1px solid @BORDER;border-radius:3px;text-align:center;}
QProgressBar::chunk{background:@SELECTED;}
QSplitter::handle{background:@BORDER;}
)");
    // HexRgb gives "#RRGGBB" without alpha, 7 characters, which fill positions 20 to 26. The order
    // of these replacements does not matter, as no placeholder begins with another one and no
    // value put in contains an "@". A new placeholder has to keep to that.
    sheet.replace("@PALETTE", c.palette.name(QColor::HexRgb).toUpper());
    sheet.replace("@TEXT", c.text.name(QColor::HexRgb).toUpper());
    sheet.replace("@LIGHT", c.light.name(QColor::HexRgb).toUpper());
    sheet.replace("@SELECTED", c.selected.name(QColor::HexRgb).toUpper());
    sheet.replace("@BORDER", c.border.name(QColor::HexRgb).toUpper());
    sheet.replace("@DISABLED", c.disabled.name(QColor::HexRgb).toUpper());
    // For the skin "blue" this makes "./blue/branch_close.png", which is where main() puts the
    // image relative to the sheet.
    sheet.replace("@NAME", QString::fromLatin1(skin.name));
    return sheet;
}

// Writes only when the content changed, so an unchanged skin keeps its time
// and the resources are not compiled again.
bool writeIfChanged(const QString& path, const QByteArray& content)
{
    // Returns true both when the file was already right and when it was written; false means that
    // the new content could not be stored.
    QFile old(path);
    // A file that does not exist fails to open and so is written like a changed one.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
        return true;
    // Closed before the new file takes its place, since some systems refuse to replace a file that
    // is open.
    old.close();
    // QSaveFile collects the content in a temporary file and puts it at the path only in commit().
    // If opening or writing fails, commit() is not reached and an earlier file stays as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// Encodes in memory rather than to disk, so that writeIfChanged() can compare the bytes with those
// of the last run.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Entries are relative to skins.qrc in the output folder and the prefix goes in front:
    // "skins/blue.css" becomes ":/share/themes/skins/blue.css". The text depends only on the two
    // tables, so it is the same on each run until they change.
    QString qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/share/themes\">\n";
    for (const Skin& skin : kSkins) {
        const Colours colours(skin);
        const QString folder = out.filePath(QString("skins/") + skin.name);
        // Must come before the first write: it also makes "skins" itself, where the style sheet
        // goes. A folder that exists already counts as success.
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            return 1;
        }
        const QString css = QString("skins/") + skin.name + ".css";
        // The sheet holds only ASCII characters, so toLatin1() loses nothing; keep it that way
        // when adding rules.
        if (!writeIfChanged(out.filePath(css), styleSheet(skin, colours).toLatin1()))
            return 1;
        qrc += "    <file>" + css + "</file>\n";
        for (const char* file : kImages) {
            // One relative name serves for both the file on disk and its entry in the resource
            // list, so the two cannot differ.
            const QString name = QString("skins/") + skin.name + "/" + file;
            if (!writeIfChanged(out.filePath(name), png(image(file, colours)))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(name)));
                return 1;
            }
            qrc += "    <file>" + name + "</file>\n";
        }
    }
    qrc += "</qresource>\n</RCC>\n";
    // Written last, when every file it lists is in place. After an earlier failure this is not
    // reached and the list of a previous run remains.
    return writeIfChanged(out.filePath("skins.qrc"), qrc.toUtf8()) ? 0 : 1;
}
