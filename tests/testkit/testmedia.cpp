#include "testmedia.h"

#include <QCoreApplication>
#include <QDebug>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

namespace TestMedia {

QString folder()
{
    const QString shared = qEnvironmentVariable("ZENTAVO_TEST_MEDIA_DIR");
    if (!shared.isEmpty()) {
        QDir().mkpath(shared);
        return shared;
    }
    static std::unique_ptr<QTemporaryDir> own(new QTemporaryDir);
    return own->path();
}

QString make(const QString& fileName, const QStringList& arguments, QString* error)
{
    // The arguments are part of the name, so a changed recipe makes a new file.
    const QByteArray recipe = arguments.join(QLatin1Char('\n')).toUtf8();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(recipe, QCryptographicHash::Md5).toHex().left(10));
    const QString target = folder() + QLatin1Char('/') + tag + QLatin1Char('-') + fileName;
    if (QFileInfo::exists(target))
        return target;

    // Made under a private name and renamed, so tests running side by side
    // never see half a file.
    const QString partial = folder() + QStringLiteral("/part-%1-").arg(QCoreApplication::applicationPid())
        + tag + QLatin1Char('-') + fileName;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                    QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    all << arguments << partial;
    ffmpeg.start(QStringLiteral("ffmpeg"), all);
    const bool finished = ffmpeg.waitForFinished(180000);
    if (!finished || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ffmpeg %1 failed: %2%3")
                         .arg(all.join(QLatin1Char(' ')), ffmpeg.errorString(),
                              QString::fromUtf8(ffmpeg.readAll()));
        QFile::remove(partial);
        return QString();
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target) && !QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("cannot move %1 to %2").arg(partial, target);
        return QString();
    }
    return target;
}

QString makeOrWarn(const QString& fileName, const QStringList& arguments)
{
    QString error;
    const QString path = make(fileName, arguments, &error);
    if (path.isEmpty())
        qWarning("%s", qPrintable(error));
    return path;
}

QString writeOnce(const QString& fileName, const QByteArray& content)
{
    const QString path = folder() + "/" + fileName;
    if (QFile::exists(path))
        return path;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return QString();
    return path;
}

QStringList testPicture(int width, int height, int rate, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                .arg(width).arg(height).arg(rate).arg(seconds)};
}

QStringList plainPicture(const QString& color, int width, int height, int rate, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=%1:size=%2x%3:rate=%4:duration=%5")
                .arg(color).arg(width).arg(height).arg(rate).arg(seconds)};
}

QStringList sineTone(int frequency, int sampleRate, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                .arg(frequency).arg(sampleRate).arg(seconds)};
}

QString toneChannel(int frequency, double seconds)
{
    return makeOrWarn(QStringLiteral("zap-tone-%1.ts").arg(frequency),
                      plainPicture(QStringLiteral("0x203080"), 320, 240, 25, seconds)
                          + sineTone(frequency, 48000, seconds)
                          + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                                        QStringLiteral("25"), QStringLiteral("-c:a"), QStringLiteral("aac")});
}

} // namespace TestMedia
