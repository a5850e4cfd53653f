#include "coreplayer_charset.h"

#include <QTextCodec>
#include <QVector>

#include <uchardet/uchardet.h>

#include <memory>

namespace {

// Below this many bytes above 0x7F the statistical detector guesses more
// than it knows: only the code pages weighed here are then considered.
constexpr int kTrustedHighBytes = 32;
// A code page that reads this share of its words plausibly is a candidate.
constexpr double kPlausible = 0.5;

const char kGbk[] = "GBK";
const char kCyrillic[] = "Windows-1251";
const char kWestern[] = "Windows-1252";
const char kCentral[] = "Windows-1250";
const char kLatin2[] = "ISO-8859-2";

bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        unsigned min;
        unsigned code;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            min = 0x80;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            min = 0x800;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            min = 0x10000;
            code = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= more; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

int highBytes(const QByteArray& bytes)
{
    int count = 0;
    for (const char c : bytes)
        count += uchar(c) >= 0x80;
    return count;
}

// The statistical detector's answer, in the names used here; empty when it
// has none.
QByteArray statisticalGuess(const QByteArray& bytes)
{
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                        uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())) != 0)
        return QByteArray();
    uchardet_data_end(detector.get());
    const QByteArray name = QByteArray(uchardet_get_charset(detector.get())).toUpper();
    if (name.isEmpty() || name == "ASCII" || name.startsWith("UTF-"))
        return QByteArray();
    // It takes short Western texts for Latin-1's relatives.
    if (name == "WINDOWS-1252" || name == "ISO-8859-1" || name == "ISO-8859-15" || name == "ISO-8859-3")
        return kWestern;
    if (name == "WINDOWS-1250")
        return kCentral;
    if (name == "ISO-8859-2")
        return kLatin2;
    if (name == "WINDOWS-1251")
        return kCyrillic;
    if (name == "GB18030" || name == "GB2312" || name == "HZ-GB-2312")
        return kGbk;
    return name;
}

enum class Script { Latin, Cyrillic, Greek, Other };

Script scriptOf(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x0250 || (u >= 0x1E00 && u <= 0x1EFF))
        return Script::Latin;
    if (u >= 0x0400 && u <= 0x052F)
        return Script::Cyrillic;
    if (u >= 0x0370 && u <= 0x03FF)
        return Script::Greek;
    return Script::Other;
}

// Whether a symbol above 0x7F may touch a letter: quotes and dashes may
// (some even stand between two letters, as the apostrophe in "don’t"); a
// currency sign, a fraction or a control character glued to a word is a
// letter of another code page.
bool mayTouchLetters(QChar c, bool between)
{
    switch (c.unicode()) {
    case 0x2019: // ’
    case 0x00B7: // ·
    case 0x2013: // –
    case 0x2014: // —
    case 0x2026: // …
    case 0x00A0: // no-break space
        return true;
    case 0x2018: // ‘
    case 0x201C: // “
    case 0x201D: // ”
    case 0x201E: // „
    case 0x201A: // ‚
    case 0x00AB: // «
    case 0x00BB: // »
    case 0x2039: // ‹
    case 0x203A: // ›
    case 0x00BF: // ¿
    case 0x00A1: // ¡
    case 0x2122: // ™
    case 0x00AE: // ®
    case 0x00A9: // ©
    case 0x00B0: // °
        return !between;
    default:
        return false;
    }
}

// How well a single-byte code page reads the text: the share of the words
// with bytes above 0x7F that read as words (letters of one script, in a
// plausible case: capitalised, all capitals or none), counting against it
// every symbol above 0x7F that is glued to a word where no punctuation is,
// and every control character.
double singleByteFit(const QByteArray& bytes, QTextCodec* codec)
{
    const QString text = codec->toUnicode(bytes);
    if (text.size() != bytes.size())
        return 0;
    int good = 0;
    int bad = 0;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        const bool high = uchar(bytes.at(i)) >= 0x80;
        if (!c.isLetter()) {
            if (high) {
                const bool control = c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter
                    || c.category() == QChar::Other_NotAssigned;
                const bool before = i > 0 && text.at(i - 1).isLetter();
                const bool after = i + 1 < n && text.at(i + 1).isLetter();
                if (control || ((before || after) && !mayTouchLetters(c, before && after)))
                    ++bad;
            }
            ++i;
            continue;
        }
        // One word.
        bool hasHigh = false;
        bool oneScript = true;
        bool lowerThenUpper = false;
        int letters = 0;
        int uppers = 0;
        const Script script = scriptOf(c);
        for (; i < n && text.at(i).isLetter(); ++i) {
            const QChar l = text.at(i);
            hasHigh = hasHigh || uchar(bytes.at(i)) >= 0x80;
            oneScript = oneScript && scriptOf(l) == script && script != Script::Other;
            if (l.isUpper()) {
                if (letters > 0 && uppers < letters)
                    lowerThenUpper = true;
                ++uppers;
            }
            ++letters;
        }
        if (!hasHigh)
            continue;
        const bool plausibleCase = !lowerThenUpper && (uppers <= 1 || uppers == letters);
        if (oneScript && plausibleCase)
            ++good;
        else
            ++bad;
    }
    if (good + bad == 0)
        return 1.0; // only punctuation above 0x7F
    return double(good) / (good + bad);
}

// How well GBK reads the text: nothing invalid, and the share of its
// characters that are the common ones (the first level of GB2312, where
// nearly all of running Chinese text lies, and its punctuation).
double gbkFit(const QByteArray& bytes)
{
    QTextCodec* codec = QTextCodec::codecForName(kGbk);
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return 0;
    // The codec puts the replacement character where it cannot decode.
    if (text.count(QChar::ReplacementCharacter) != 0)
        return 0;
    int pairs = 0;
    int common = 0;
    for (int i = 0; i + 1 < bytes.size(); ++i) {
        const uchar lead = uchar(bytes.at(i));
        if (lead < 0x81)
            continue;
        const uchar trail = uchar(bytes.at(i + 1));
        ++pairs;
        if (trail >= 0xA1 && ((lead >= 0xB0 && lead <= 0xD7) || (lead >= 0xA1 && lead <= 0xA3)))
            ++common;
        ++i;
    }
    return pairs ? double(common) / pairs : 0;
}

// Any other code page: it decodes every byte.
double cleanFit(const QByteArray& bytes, QTextCodec* codec)
{
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0 || text.contains(QChar::ReplacementCharacter))
        return 0;
    // A code page of one byte a character is weighed like the others.
    return text.size() == bytes.size() ? singleByteFit(bytes, codec) : 1.0;
}

double fitOf(const QByteArray& bytes, const QByteArray& name)
{
    if (name == kGbk)
        return gbkFit(bytes);
    QTextCodec* codec = QTextCodec::codecForName(name);
    if (!codec)
        return 0;
    if (name == kCyrillic || name == kWestern || name == kCentral || name == kLatin2)
        return singleByteFit(bytes, codec);
    return cleanFit(bytes, codec);
}

// The locale's code page unless it is a Unicode one.
QByteArray localeLegacyCharset()
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    if (!codec)
        return QByteArray();
    const QByteArray name = codec->name();
    if (name.toUpper().startsWith("UTF-") || name == "System" || name.toUpper() == "US-ASCII"
        || name.toUpper() == "ANSI_X3.4-1968")
        return QByteArray();
    return name;
}

} // namespace

namespace TextCharset {

QByteArray detectLegacy(const QByteArray& bytes)
{
    const QByteArray locale = localeLegacyCharset();
    const QByteArray guess = statisticalGuess(bytes);
    const bool coreGuess = guess == kGbk || guess == kCyrillic || guess == kWestern || guess == kCentral
        || guess == kLatin2;
    const bool trusted = !guess.isEmpty() && QTextCodec::codecForName(guess)
        && (coreGuess || highBytes(bytes) >= kTrustedHighBytes);

    // In the order that wins a tie: the user's own code page, what the
    // statistical detector says, then Chinese before Cyrillic (short
    // capitalised Cyrillic words are valid GBK), Western, Central European.
    QVector<QByteArray> candidates;
    auto add = [&candidates](const QByteArray& name) {
        if (!name.isEmpty() && !candidates.contains(name))
            candidates.append(name);
    };
    add(locale);
    if (trusted)
        add(guess);
    for (const char* name : {kGbk, kCyrillic, kWestern, kCentral, kLatin2})
        add(name);

    QByteArray best;
    double bestFit = 0;
    for (const QByteArray& name : qAsConst(candidates)) {
        const double fit = fitOf(bytes, name);
        if (fit > bestFit) {
            best = name;
            bestFit = fit;
        }
    }
    if (bestFit >= kPlausible)
        return best;
    return locale.isEmpty() ? QByteArray(kWestern) : locale;
}

QByteArray detect(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return "UTF-8";
    if (bytes.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (bytes.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    if (isValidUtf8(bytes))
        return "UTF-8";
    return detectLegacy(bytes);
}

QString decode(const QByteArray& bytes, const QByteArray& charset)
{
    QTextCodec* codec = charset.isEmpty() ? nullptr : QTextCodec::codecForName(charset);
    if (!codec)
        codec = QTextCodec::codecForName(detect(bytes));
    QByteArray body = bytes;
    const QByteArray name = codec->name().toUpper();
    if (name == "UTF-8" && body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    else if ((name == "UTF-16LE" && body.startsWith("\xFF\xFE")) || (name == "UTF-16BE" && body.startsWith("\xFE\xFF")))
        body.remove(0, 2);
    // The mark, when there is one, is gone: nothing that looks like one is
    // taken for it again.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->toUnicode(body.constData(), body.size(), &state);
}

} // namespace TextCharset
