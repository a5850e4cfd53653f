#include "coreplayer_charset.h"

#include <QTextCodec>

namespace {

const char* const kCandidateCharsets[] = {"UTF-8", "GBK", "GB2312", "CP936"};

bool decodesCleanly(const QByteArray& bytes, const char* charset)
{
    QTextCodec* codec = QTextCodec::codecForName(charset);
    if (!codec)
        return false;
    // A state of its own: a failure of the previous candidate must not count
    // against this one.
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    // The GBK family does not count what it cannot decode, it puts the
    // replacement character there.
    return text.count(QChar::ReplacementCharacter) == bytes.count("\xEF\xBF\xBD");
}

} // namespace

QString detectSubtitleCharacterSet(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (bytes.startsWith("\xFF\xFE"))
        return QStringLiteral("UTF-16LE");
    if (bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16BE");
    for (const char* candidate : kCandidateCharsets) {
        if (decodesCleanly(bytes, candidate))
            return QString::fromLatin1(candidate);
    }
    return QString();
}
