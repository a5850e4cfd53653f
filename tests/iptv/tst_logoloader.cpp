#include "programlogoloader.h"
#include "routedhttpserver.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

QByteArray response(const QByteArray& body, const QByteArray& status = "200 OK",
                    const QByteArray& extraHeaders = QByteArray(), bool withLength = true)
{
    return RoutedHttpServer::response(body, status, "Content-Type: image/png\r\n" + extraHeaders, withLength);
}

QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool near(QColor a, QColor b)
{
    // JPEG and smooth scaling shift colours a little.
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// The URL of every logoLoaded signal caught.
QStringList loadedUrls(const QSignalSpy& spy)
{
    QStringList urls;
    for (const QList<QVariant>& arguments : spy)
        urls.append(arguments.at(0).toString());
    return urls;
}

} // namespace

class LogoLoaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadsScaledLogo_data();
    void loadsScaledLogo();
    void refusesBadLogo_data();
    void refusesBadLogo();
    void limitsTransfersAtOnce();
    void servesNewestRequestsFirst();
    void fetchesEachLogoOnce();
    void cacheServesLaterRuns_data();
    void cacheServesLaterRuns();
    void staysResponsiveWhileServersHang();
    void closesConnectionsWhenDestroyed();

private:
    // What to request: "{server}" and "{dir}" stand for the server and the
    // scratch folder.
    QString resolve(const QString& source) const
    {
        return QString(source)
            .replace(QLatin1String("{server}"), m_server)
            .replace(QLatin1String("{dir}"), m_dir.path());
    }

    RoutedHttpServer m_http;
    QString m_server;
    QTemporaryDir m_dir;
    QByteArray m_noise; // a real picture over the body cap
    int m_refusedPort = 0;
};

void LogoLoaderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());

    // A picture of noise does not compress: over the cap, yet small enough in
    // pixels to be loaded if its length were not checked.
    QImage noise(1100, 1000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    m_noise = encoded(noise);
    QVERIFY(m_noise.size() > ProgramLogoLoader::MaxBytes);
    QVERIFY(!QImage::fromData(m_noise).isNull());

    // A few kilobytes that decode to 25 megapixels.
    QImage bombImage(5000, 5000, QImage::Format_Grayscale8);
    bombImage.fill(0);
    const QByteArray bomb = encoded(bombImage);
    QVERIFY(bomb.size() < 100 * 1024);

    const QByteArray wide = encoded(filled(200, 100, Qt::red));
    m_http.route("/wide.png", response(wide));
    m_http.route("/tall.png", response(encoded(filled(30, 120, Qt::green))));
    m_http.route("/small.png", response(encoded(filled(20, 10, Qt::blue))));
    m_http.route("/photo.jpg", response(encoded(filled(640, 480, Qt::yellow), "JPEG")));
    m_http.route("/strip.png", response(encoded(filled(4096, 16, Qt::cyan))));
    m_http.route("/moved", response(QByteArray(), "302 Found", "Location: /wide.png\r\n"));
    m_http.route("/missing.png", response(wide, "404 Not Found"));
    m_http.route("/text.png", response("this is not a picture\n"));
    m_http.route("/empty.png", response(QByteArray()));
    m_http.route("/long.png", response(m_noise, "200 OK", QByteArray(), false));
    // Says it is long, sends a little and waits: only its length tells.
    m_http.routeTrickle("/declared.png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                             + QByteArray::number(m_noise.size()) + "\r\n\r\n"
                                             + m_noise.left(1000));
    m_http.route("/bomb.png", response(bomb));
    m_http.route("/wider.png", response(encoded(filled(4097, 16, Qt::cyan))));
    m_http.route("/loop", response(QByteArray(), "302 Found", "Location: /loop\r\n"));
    m_http.routeSilent("/silent.png");
    m_http.routeTrickle("/trickle.png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n");
    for (int i = 0; i < 10; ++i)
        m_http.route("/slow/" + QByteArray::number(i) + ".png", response(wide), 300);
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        m_http.route(QByteArray("/q/") + name + ".png", response(wide), name[0] == 'a' ? 500 : 0);
    m_http.route("/held.png", response(wide), 300);
    m_http.route("/once.png", response(wide));
    m_server = m_http.begin();
    QVERIFY(!m_server.isEmpty());

    // A port nothing listens on.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_refusedPort = probe.serverPort();
    probe.close();

    QVERIFY(writeBytes(m_dir.filePath("local.png"), wide));
    QVERIFY(writeBytes(m_dir.filePath("with space.png"), wide));
    QVERIFY(writeBytes(m_dir.filePath("logo #1 100%.png"), wide));
    QVERIFY(writeBytes(m_dir.filePath("text.png"), "this is not a picture\n"));
    QVERIFY(writeBytes(m_dir.filePath("noise.png"), m_noise));
    QVERIFY(writeBytes(m_dir.filePath("bomb.png"), bomb));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.png")));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath("fifo.png")).constData(), 0600), 0);
}

void LogoLoaderTest::loadsScaledLogo_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("color");

    QTest::newRow("wide PNG") << "{server}/wide.png" << QSize(64, 32) << QColor(Qt::red);
    QTest::newRow("tall PNG") << "{server}/tall.png" << QSize(16, 64) << QColor(Qt::green);
    QTest::newRow("small PNG, not enlarged") << "{server}/small.png" << QSize(20, 10) << QColor(Qt::blue);
    QTest::newRow("JPEG") << "{server}/photo.jpg" << QSize(64, 48) << QColor(Qt::yellow);
    QTest::newRow("4096 wide strip keeps a pixel") << "{server}/strip.png" << QSize(64, 1) << QColor(Qt::cyan);
    QTest::newRow("redirected") << "{server}/moved" << QSize(64, 32) << QColor(Qt::red);
    QTest::newRow("local path") << "{dir}/local.png" << QSize(64, 32) << QColor(Qt::red);
    QTest::newRow("local path with # and %") << "{dir}/logo #1 100%.png" << QSize(64, 32) << QColor(Qt::red);
    QTest::newRow("file URL") << "file://{dir}/with%20space.png" << QSize(64, 32) << QColor(Qt::red);
}

void LogoLoaderTest::loadsScaledLogo()
{
    QFETCH(QString, source);
    QFETCH(QSize, size);
    QFETCH(QColor, color);

    QTemporaryDir cache;
    ProgramLogoLoader loader(cache.path());
    QSignalSpy loaded(&loader, &ProgramLogoLoader::logoLoaded);
    const QString url = resolve(source);
    loader.request(url);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 5000);
    QCOMPARE(loaded.at(0).at(0).toString(), url);
    const QImage image = loaded.at(0).at(1).value<QImage>();
    QCOMPARE(image.size(), size);
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    QVERIFY2(near(middle, color), qPrintable(middle.name()));
}

// Each bad logo is requested before a good one with a single transfer at a
// time: the good one is only fetched once the bad one has let its slot go,
// and by then the bad one would have been signalled. Those not marked slow
// must be refused without waiting for the transfer timeout.
void LogoLoaderTest::refusesBadLogo_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("slow");

    QTest::newRow("404 with a picture body") << "{server}/missing.png" << false;
    QTest::newRow("text served as PNG") << "{server}/text.png" << false;
    QTest::newRow("empty body") << "{server}/empty.png" << false;
    QTest::newRow("body over the cap, no length") << "{server}/long.png" << false;
    QTest::newRow("length over the cap") << "{server}/declared.png" << false;
    QTest::newRow("5000x5000 picture") << "{server}/bomb.png" << false;
    QTest::newRow("4097 pixels wide") << "{server}/wider.png" << false;
    QTest::newRow("redirect loop") << "{server}/loop" << false;
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/a.png").arg(m_refusedPort) << false;
    QTest::newRow("no host") << "http:///a.png" << false;
    QTest::newRow("other scheme") << "ftp://127.0.0.1/a.png" << false;
    QTest::newRow("relative path") << "logos/a.png" << false;
    QTest::newRow("missing file") << "{dir}/none.png" << false;
    QTest::newRow("local text") << "{dir}/text.png" << false;
    QTest::newRow("local file over the cap") << "{dir}/noise.png" << false;
    QTest::newRow("local 5000x5000 picture") << "file://{dir}/bomb.png" << false;
    QTest::newRow("local folder") << "{dir}/folder.png" << false;
    QTest::newRow("local FIFO") << "{dir}/fifo.png" << false;
    QTest::newRow("never answers") << "{server}/silent.png" << true;
    QTest::newRow("trickles for ever") << "{server}/trickle.png" << true;
}

void LogoLoaderTest::refusesBadLogo()
{
    QFETCH(QString, source);
    QFETCH(bool, slow);

    // A refusal for what the logo is comes long before the deadline, which
    // is then far away: had the loader waited for it instead, the good logo
    // behind would not come in time. A slow server is given up at the
    // deadline, and not sooner.
    const int timeout = slow ? 1500 : 120000;
    QTemporaryDir cache;
    ProgramLogoLoader loader(cache.path());
    loader.setMaxActive(1);
    loader.setTransferTimeout(timeout);
    QSignalSpy loaded(&loader, &ProgramLogoLoader::logoLoaded);
    const QString bad = resolve(source);
    const QString good = m_server + QStringLiteral("/wide.png");
    QElapsedTimer clock;
    clock.start();
    loader.request(bad);
    // The bad one takes the slot (requests are started from the event loop).
    QCoreApplication::sendPostedEvents(&loader, QEvent::MetaCall);
    loader.request(good);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60000);
    QCOMPARE(loadedUrls(loaded), QStringList{good});
    if (slow)
        QVERIFY2(clock.elapsed() >= timeout - 100, qPrintable(QString::number(clock.elapsed())));
}

void LogoLoaderTest::limitsTransfersAtOnce()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_http.waiting(), 0, 5000);
    m_http.resetMostWaiting();
    QTemporaryDir cache;
    ProgramLogoLoader loader(cache.path());
    QSignalSpy loaded(&loader, &ProgramLogoLoader::logoLoaded);
    QStringList urls;
    for (int i = 0; i < 10; ++i) {
        urls.append(m_server + QStringLiteral("/slow/%1.png").arg(i));
        loader.request(urls.last());
    }
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 10, 10000);
    QStringList got = loadedUrls(loaded);
    got.sort();
    urls.sort();
    QCOMPARE(got, urls);
    QCOMPARE(m_http.mostWaiting(), ProgramLogoLoader::DefaultMaxActive);
}

// One transfer at a time and room for three waiting: while a is on its way,
// b to f are requested, then e again. b and c fall off the old end of the
// queue as newer ones come; what is left is served newest first, e first
// as it was asked for last.
void LogoLoaderTest::servesNewestRequestsFirst()
{
    QTemporaryDir cache;
    ProgramLogoLoader loader(cache.path());
    loader.setMaxActive(1);
    loader.setMaxPending(3);
    QSignalSpy loaded(&loader, &ProgramLogoLoader::logoLoaded);
    QSignalSpy dropped(&loader, &ProgramLogoLoader::logoDropped);
    auto url = [this](const char* name) { return m_server + QStringLiteral("/q/%1.png").arg(QLatin1String(name)); };
    const int before = m_http.order().size();

    loader.request(url("a"));
    QTRY_COMPARE_WITH_TIMEOUT(m_http.order().size(), before + 1, 5000);
    for (const char* name : {"b", "c", "d", "e", "f"})
        loader.request(url(name)); // waiting: d e f
    loader.request(url("e"));      // waiting: d f e
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 4, 5000);
    QCOMPARE(loadedUrls(loaded), (QStringList{url("a"), url("e"), url("f"), url("d")}));
    QCOMPARE(m_http.order().mid(before),
             (QList<QByteArray>{"/q/a.png", "/q/e.png", "/q/f.png", "/q/d.png"}));
    // Those that fell off are told, so that the tree asks again later.
    QCOMPARE(dropped.size(), 2);
    QCOMPARE(dropped.at(0).at(0).toString(), url("b"));
    QCOMPARE(dropped.at(1).at(0).toString(), url("c"));

    // What fell off was forgotten, not failed: asked again, it is fetched.
    loader.request(url("b"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 5, 5000);
    QCOMPARE(loaded.at(4).at(0).toString(), url("b"));
    QCOMPARE(m_http.hits("/q/b.png"), 1);
    QCOMPARE(m_http.hits("/q/c.png"), 0);
}

void LogoLoaderTest::fetchesEachLogoOnce()
{
    QTemporaryDir cache;
    ProgramLogoLoader loader(cache.path());
    loader.setMaxActive(1);
    QSignalSpy loaded(&loader, &ProgramLogoLoader::logoLoaded);
    const QString held = m_server + QStringLiteral("/held.png");
    const QString once = m_server + QStringLiteral("/once.png");
    const QString missing = m_server + QStringLiteral("/missing.png");
    const int missingBefore = m_http.hits("/missing.png");

    loader.request(held);
    QTest::qWait(50);
    // Asked again while waiting, on its way, and once loaded or failed.
    for (int i = 0; i < 3; ++i) {
        loader.request(once);
        loader.request(missing);
        loader.request(held);
    }
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 2, 5000);
    loader.request(once);
    loader.request(missing);
    loader.request(held);
    // Something new behind them shows that the queue has been worked through.
    const QString last = m_server + QStringLiteral("/small.png");
    loader.request(last);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 3, 5000);
    QCOMPARE(loadedUrls(loaded).mid(0, 2), (QStringList{held, once}));
    QCOMPARE(loaded.at(2).at(0).toString(), last);
    QCOMPARE(m_http.hits("/held.png"), 1);
    QCOMPARE(m_http.hits("/once.png"), 1);
    QCOMPARE(m_http.hits("/missing.png"), missingBefore + 1);
}

void LogoLoaderTest::cacheServesLaterRuns_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<bool>("checkedAgain");

    // No expiry given: taken from the disk without asking the server.
    QTest::newRow("no expiry") << QByteArray() << false;
    // Stale at once: the server is asked; when it is gone, the copy serves.
    QTest::newRow("stale") << QByteArray("Expires: Thu, 01 Jan 2015 00:00:00 GMT\r\n") << true;
}

// Three runs over one cache folder: the first fetches, the second finds the
// server there, the third finds it gone.
void LogoLoaderTest::cacheServesLaterRuns()
{
    QFETCH(QByteArray, headers);
    QFETCH(bool, checkedAgain);

    const QColor color(Qt::magenta);
    QTemporaryDir cache;
    auto server = std::make_unique<RoutedHttpServer>();
    server->route("/kept.png", response(encoded(filled(100, 100, color)), "200 OK", headers));
    const QString base = server->begin();
    QVERIFY(!base.isEmpty());
    const QString url = base + QStringLiteral("/kept.png");

    auto run = [&] {
        ProgramLogoLoader loader(cache.path());
        loader.setTransferTimeout(2000);
        QSignalSpy loaded(&loader, &ProgramLogoLoader::logoLoaded);
        loader.request(url);
        return loaded.wait(5000) ? loaded.at(0).at(1).value<QImage>() : QImage();
    };

    QImage image = run();
    QCOMPARE(image.size(), QSize(64, 64));
    QCOMPARE(server->hits("/kept.png"), 1);

    image = run();
    QCOMPARE(image.size(), QSize(64, 64));
    QCOMPARE(server->hits("/kept.png"), checkedAgain ? 2 : 1);

    server.reset();
    image = run();
    QCOMPARE(image.size(), QSize(64, 64));
    QVERIFY(near(image.pixelColor(32, 32), color));
}

// A timer keeps its beat while transfers hang until they time out: the
// window never waits for a server (a beat missed for as long as a server
// hangs would show it; one missed for a moment is a busy machine).
void LogoLoaderTest::staysResponsiveWhileServersHang()
{
    const int hang = 4000;
    QTemporaryDir cache;
    ProgramLogoLoader loader(cache.path());
    loader.setTransferTimeout(hang);
    QSignalSpy loaded(&loader, &ProgramLogoLoader::logoLoaded);
    loader.request(m_server + QStringLiteral("/silent.png"));
    loader.request(m_server + QStringLiteral("/trickle.png"));
    loader.request(m_server + QStringLiteral("/declared.png"));
    loader.request(m_server + QStringLiteral("/long.png"));

    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0;
    qint64 longestGap = 0;
    QTimer beat;
    connect(&beat, &QTimer::timeout, [&] {
        longestGap = qMax(longestGap, clock.elapsed() - lastBeat);
        lastBeat = clock.elapsed();
    });
    beat.start(20);
    // Until the hanging transfers were given up.
    QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > hang && m_http.waiting() == 0, 60000);
    beat.stop();
    QVERIFY2(longestGap < hang / 2, qPrintable(QString::number(longestGap)));
    QCOMPARE(loaded.count(), 0);
}

void LogoLoaderTest::closesConnectionsWhenDestroyed()
{
    QTemporaryDir cache;
    auto loader = std::make_unique<ProgramLogoLoader>(cache.path());
    loader->request(m_server + QStringLiteral("/silent.png"));
    loader->request(m_server + QStringLiteral("/trickle.png"));
    loader->request(m_dir.filePath(QStringLiteral("local.png")));
    QTRY_COMPARE_WITH_TIMEOUT(m_http.waiting(), 2, 5000);
    loader.reset();
    QTRY_COMPARE_WITH_TIMEOUT(m_http.waiting(), 0, 2000);
}

QTEST_GUILESS_MAIN(LogoLoaderTest)
#include "tst_logoloader.moc"
