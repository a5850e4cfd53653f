/*
 * Makes test files on demand with ffmpeg and reuses them by name. The recipe helpers, such as
 * testPicture() and sineTone(), run nothing: they return argument lists that callers join with +
 * and pass to make(). Both make() and writeOnce() take a file already in folder() as finished, so
 * neither may leave a half-written one under its final name. A file that cannot be made comes back
 * as an empty path, which callers have to check.
 */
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

#include <cmath>
#include <memory>

namespace TestMedia {

QString folder()
{
    const QString shared = qEnvironmentVariable("ZENTAVO_TEST_MEDIA_DIR");
    if (!shared.isEmpty()) {
        QDir().mkpath(shared);
        return shared;
    }
    // Made at the first call without a shared folder and kept until the process exits, when its
    // destructor removes the media too.
    static std::unique_ptr<QTemporaryDir> own(new QTemporaryDir);
    return own->path();
}

QString make(const QString& fileName, const QStringList& arguments, QString* error)
{
    // The arguments are part of the name, so a changed recipe makes a new file.
    const QByteArray recipe = arguments.join(QLatin1Char('\n')).toUtf8();
    // Joining with a newline keeps the argument boundaries in the hash, so "a b" and "a", "b" get
    // different tags.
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
    // -nostdin and -y keep ffmpeg from waiting for an answer; -y also overwrites a partial file
    // left by an earlier process with the same id.
    QStringList all{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                    QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    all << arguments << partial;
    ffmpeg.start(QStringLiteral("ffmpeg"), all);
    // Also false when ffmpeg cannot be started; errorString() then carries the reason.
    const bool finished = ffmpeg.waitForFinished(180000);
    if (!finished || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ffmpeg %1 failed: %2%3")
                         .arg(all.join(QLatin1Char(' ')), ffmpeg.errorString(),
                              QString::fromUtf8(ffmpeg.readAll()));
        QFile::remove(partial);
        return QString();
    }
    // QFile::rename() does not replace an existing file, so the target goes first. If another
    // process puts its own there in between, the rename fails, but that file came from the same
    // recipe and serves as well.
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
    // No hash goes into this name and old content is not compared, so different content needs a
    // different fileName.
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

QStringList steppingTone(double seconds, int sampleRate, int base, int step)
{
    // With the defaults, t = 2.5 gives 300 + 40 * 2 = 380 Hz.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("aevalsrc=0.5*sin(2*PI*(%1+%2*floor(t))*t):s=%3:d=%4")
                .arg(base).arg(step).arg(sampleRate).arg(seconds)};
}

int steppingSecond(double frequency, int base, int step)
{
    // 383 Hz gives 2.075, rounds to 2 and is 3 Hz off, so the answer is 2; 390 Hz also rounds to 2
    // but is 10 Hz off, so it is -1.
    const int second = qRound((frequency - base) / step);
    return second >= 0 && std::fabs(frequency - (base + step * second)) <= 5 ? second : -1;
}

QString chapterFile(const QString& fileName, const QList<double>& starts, double end)
{
    QByteArray text = ";FFMETADATA1\n";
    for (int i = 0; i < starts.size(); ++i) {
        // Starts 0 and 1.5 with end 4 give chapters from 0 to 1500 and from 1500 to 4000 ms, so
        // the starts must ascend.
        const double until = i + 1 < starts.size() ? starts.at(i + 1) : end;
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\n")
                    .arg(qRound64(starts.at(i) * 1000)).arg(qRound64(until * 1000)).toUtf8();
    }
    return writeOnce(fileName, text);
}

const SurroundChannel kSurroundChannels[6] = {
    {"FL", 400, 1.0, 0.0},
    {"FR", 500, 0.0, 1.0},
    {"FC", 700, M_SQRT1_2, M_SQRT1_2},
    {"LFE", 90, 0.0, 0.0},
    {"BL", 900, M_SQRT1_2, 0.0},
    {"BR", 1100, 0.0, M_SQRT1_2},
};

QStringList surroundTones(double seconds, int sampleRate)
{
    QStringList channels;
    for (const SurroundChannel& channel : kSurroundChannels)
        channels << QStringLiteral("0.25*sin(2*PI*%1*t)").arg(channel.frequency);
    // One expression per channel, split by |, in the table's order. At 0.25 each, the unscaled
    // left mix reaches at most 0.25 * (1 + 0.707 + 0.707) = 0.60, short of clipping.
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("aevalsrc=%1:c=5.1:s=%2:d=%3")
                .arg(channels.join(QLatin1Char('|'))).arg(sampleRate).arg(seconds)};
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
