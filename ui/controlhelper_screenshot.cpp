// Pictures taken of what plays: the decoded picture at its own size, without
// the on-screen text or the control bar drawn over it.

#include "controlhelper_internal.h"

#include "application.h"
#include "controlhelper.h"
#include "coreplayer.h"
#include "logging.h"
#include "mainwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <cmath>

QString ControlHelperInternal::screenshotFolder()
{
    ConfigFile& config = Application::instance()->config();
    QString folder = config.value(QStringLiteral("user.screenshot.path"));
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    if (!folder.isEmpty() && folder != QLatin1String("default"))
        return folder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QString ControlHelperInternal::screenshotFileName(const QString& name, double seconds)
{
    // The item's name without a folder part: stream names may hold slashes.
    QString base = name;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    base = base.trimmed();
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base.prepend(QStringLiteral("zentavo"));
    // A file name holds at most 255 bytes: a long name (a title in Chinese
    // takes three bytes a character) is cut to about 200, after a whole
    // character as the reader sees it (never inside a pair of surrogates
    // or between a letter and its accent).
    constexpr int kMaxNameBytes = 200;
    if (base.toUtf8().size() > kMaxNameBytes) {
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, base);
        int cut = 0;
        int bytes = 0;
        int start = 0;
        for (int end = characters.toNextBoundary(); end > 0; end = characters.toNextBoundary()) {
            bytes += base.midRef(start, end - start).toUtf8().size();
            if (bytes > kMaxNameBytes)
                break;
            cut = end;
            start = end;
        }
        base = base.left(cut).trimmed();
    }
    const qint64 ms = qMax<qint64>(0, std::llround(seconds * 1000));
    return QStringLiteral("%1 %2-%3-%4.%5.png")
        .arg(base)
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

void ControlHelperInternal::internalTakeScreenshot()
{
    auto* window = qobject_cast<MainWindow*>(ControlHelper::mainWindow);
    CorePlayer* player = ControlHelper::corePlayer;
    const QImage picture = player->shownPicture();
    const QString glyph = icon(QStringLiteral("screenshot"));
    if (picture.isNull() || !window) {
        show({glyph + tr("No picture to save")});
        return;
    }
    double ratio = 0;
    double duration = 0;
    double position = 0;
    player->getPlayPosition(ratio, duration, position);
    const QString folder = screenshotFolder();
    QDir().mkpath(folder);
    QString name = window->currentPlayName();
    if (name.isEmpty())
        name = QFileInfo(window->currentPlayURL()).fileName();
    const QString path = QDir(folder).filePath(screenshotFileName(name, position));
    if (!picture.save(path, "PNG")) {
        qCWarning(lcUi) << "cannot write the screenshot" << path;
        show({glyph + tr("Cannot save the screenshot in") + QLatin1Char(' ') + folder});
        return;
    }
    qCDebug(lcUi) << Q_FUNC_INFO << "saved" << path << picture.size();
    show({glyph + tr("Screenshot saved:") + QLatin1Char(' ') + path});
}
