#include "coreplayer_charset.h"

#include <QTextCodec>
#include <QtTest>

namespace {

// Without a byte-order mark (the UTF-16 codecs write one unless told not to).
QByteArray encoded(const QString& text, const char* charset)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return QTextCodec::codecForName(charset)->fromUnicode(text.constData(), text.size(), &state);
}

QString srt(const QString& text)
{
    return "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + text + "\r\n\r\n";
}

} // namespace

class CharsetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detectsAndDecodes_data();
    void detectsAndDecodes();
    void chosenCharsetIsUsed();
    void localeDecidesWhatNothingElseDoes();
};

void CharsetTest::detectsAndDecodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset"); // empty: any that decodes the text right
    QTest::addColumn<QString>("text");

    const QString chinese = QStringLiteral(u"你好，世界");
    const QString russian = QStringLiteral(u"Привет, мир! Как дела?");
    const QString french = QStringLiteral(u"Ça va très bien, Müller");
    const QString polish = QStringLiteral(u"Zażółć gęślą jaźń");
    const QString czech = QStringLiteral(u"Příliš žluťoučký kůň úpěl ďábelské ódy");

    QTest::newRow("ascii") << QByteArray("plain text\n") << QByteArray("UTF-8") << "plain text\n";
    QTest::newRow("utf-8 cyrillic") << russian.toUtf8() << QByteArray("UTF-8") << russian;
    QTest::newRow("utf-8 with mark") << "\xEF\xBB\xBF" + chinese.toUtf8() << QByteArray("UTF-8") << chinese;
    QTest::newRow("utf-16le mark") << "\xFF\xFE" + encoded(chinese, "UTF-16LE") << QByteArray("UTF-16LE") << chinese;
    QTest::newRow("utf-16be mark") << "\xFE\xFF" + encoded(russian, "UTF-16BE") << QByteArray("UTF-16BE")
                                   << russian;
    QTest::newRow("gbk") << encoded(srt(chinese), "GBK") << QByteArray("GBK") << srt(chinese);
    // Short names in capitals: as GBK they are common characters, as
    // Windows-1251 capitalised Cyrillic; Chinese wins the tie.
    QTest::newRow("gbk short names") << encoded(QStringLiteral(u"中文\n新闻\n"), "GBK") << QByteArray("GBK")
                                     << QStringLiteral(u"中文\n新闻\n");
    QTest::newRow("windows-1251") << encoded(srt(russian), "Windows-1251") << QByteArray("Windows-1251")
                                  << srt(russian);
    // Valid GBK too, but not the common characters Chinese text is made of.
    QTest::newRow("windows-1251 word that is valid gbk")
        << encoded(QStringLiteral(u"Кино"), "Windows-1251") << QByteArray("Windows-1251") << QStringLiteral(u"Кино");
    QTest::newRow("windows-1252") << encoded(srt(french), "Windows-1252") << QByteArray("Windows-1252") << srt(french);
    QTest::newRow("windows-1252 short") << encoded(french, "Windows-1252") << QByteArray("Windows-1252") << french;
    QTest::newRow("windows-1252 german")
        << encoded(QStringLiteral(u"Größe und Übermaß, schön"), "Windows-1252") << QByteArray("Windows-1252")
        << QStringLiteral(u"Größe und Übermaß, schön");
    QTest::newRow("windows-1252 spanish and quotes")
        << encoded(QStringLiteral(u"¿Qué tal? ¡Señor! “Sí” — adiós…"), "Windows-1252") << QByteArray("Windows-1252")
        << QStringLiteral(u"¿Qué tal? ¡Señor! “Sí” — adiós…");
    QTest::newRow("iso-8859-2 polish") << encoded(srt(polish), "ISO-8859-2") << QByteArray("ISO-8859-2")
                                       << srt(polish);
    QTest::newRow("windows-1250 polish") << encoded(srt(polish), "Windows-1250") << QByteArray("Windows-1250")
                                         << srt(polish);
    QTest::newRow("windows-1250 czech") << encoded(srt(czech), "Windows-1250") << QByteArray("Windows-1250")
                                        << srt(czech);
    // The same bytes in both Central European code pages: either reads it.
    QTest::newRow("hungarian") << encoded(QStringLiteral(u"Árvíztűrő tükörfúrógép"), "ISO-8859-2") << QByteArray()
                               << QStringLiteral(u"Árvíztűrő tükörfúrógép");
}

void CharsetTest::detectsAndDecodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    const QByteArray detected = TextCharset::detect(bytes);
    if (!charset.isEmpty())
        QCOMPARE(detected, charset);
    QVERIFY2(QTextCodec::codecForName(detected), detected.constData());
    QCOMPARE(TextCharset::decode(bytes, detected), text);
    // Without a name, the detected one.
    QCOMPARE(TextCharset::decode(bytes), text);
    // The same answer twice.
    QCOMPARE(TextCharset::detect(bytes), detected);
}

void CharsetTest::chosenCharsetIsUsed()
{
    const QString russian = QStringLiteral(u"Привет");
    const QByteArray koi8 = encoded(russian, "KOI8-R");
    QCOMPARE(TextCharset::decode(koi8, "KOI8-R"), russian);
    // A chosen set wins over the detected one, even where it reads worse.
    QVERIFY(TextCharset::decode(koi8, "Windows-1252") != russian);
    // A name the codecs do not know: detected as if none was given.
    const QByteArray western = encoded(QStringLiteral(u"Müller"), "Windows-1252");
    QCOMPARE(TextCharset::decode(western, "no such set"), QStringLiteral(u"Müller"));
}

void CharsetTest::localeDecidesWhatNothingElseDoes()
{
    // "привет" in KOI8-R reads as a word in capitals in Windows-1251
    // ("РТЙЧЕФ") and as three common characters in GBK: only the user's own
    // code page can tell.
    const QString russian = QStringLiteral(u"привет");
    const QByteArray koi8 = encoded(russian, "KOI8-R");
    QTextCodec* before = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("KOI8-R"));
    const QByteArray underKoi8 = TextCharset::detectLegacy(koi8);
    QTextCodec::setCodecForLocale(before);
    QCOMPARE(underKoi8, QByteArray("KOI8-R"));
    QCOMPARE(TextCharset::decode(koi8, underKoi8), russian);
    // Under a UTF-8 locale, bytes that read well in nothing (undefined or
    // control characters, Cyrillic in an impossible case, broken GBK) are
    // taken for Western.
    QCOMPARE(TextCharset::detectLegacy(QByteArray("\x90\x81\x98\x90\x81")), QByteArray("Windows-1252"));
}

QTEST_GUILESS_MAIN(CharsetTest)
#include "tst_charset.moc"
