// Which picture output a run takes, and the memory of a software GL driver.
#include "coreplayer_outputchoice.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace CorePlayerOutputChoice;
using Kind = CorePlayerPictureOutput::Kind;

// Lets a Kind travel in a QVariant, which the "expected" column and its QFETCH rely on. It has to
// stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(Kind)

class OutputChoiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_data();
    void choose();
    void parseTakesTheThreeWords();
    void softwareRendererIsRememberedAndForgotten();
    void environmentAsksForSoftware_data();
    void environmentAsksForSoftware();
};

// The first row is the plain case for "auto", and the next three each change one fact that turns
// it to raster. In the last two the facts speak for the other output, which shows that an explicit
// word wins.
void OutputChoiceTest::choose_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("renderNode");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<Kind>("expected");
    QTest::newRow("auto, a graphics processor") << "auto" << true << false << "" << Kind::OpenGL;
    QTest::newRow("auto, no render node") << "auto" << false << false << "" << Kind::Raster;
    QTest::newRow("auto, software forced") << "auto" << true << true << "" << Kind::Raster;
    QTest::newRow("auto, llvmpipe seen before")
        << "auto" << true << false << "llvmpipe (LLVM 15.0.6, 256 bits)" << Kind::Raster;
    QTest::newRow("opengl wins over everything") << "opengl" << false << true << "softpipe" << Kind::OpenGL;
    QTest::newRow("raster wins over a processor") << "raster" << true << false << "" << Kind::Raster;
}

void OutputChoiceTest::choose()
{
    QFETCH(QString, wanted);
    QFETCH(bool, renderNode);
    QFETCH(bool, forced);
    QFETCH(QString, remembered);
    QFETCH(Kind, expected);
    Wanted w;
    QVERIFY(parse(wanted, &w));
    // Filled by hand instead of by probe, so the result does not depend on the computer running
    // the test.
    Machine machine;
    machine.renderNode = renderNode;
    machine.softwareForced = forced;
    machine.softwareRenderer = remembered;
    QString reason;
    // Qualified because a plain choose would name this class's own test slot. A reason is expected
    // in every row, also where the user's word alone decided.
    QCOMPARE(CorePlayerOutputChoice::choose(w, machine, &reason), expected);
    QVERIFY(!reason.isEmpty());
}

// Case and surrounding blanks do not matter. Each accepted word differs from the value before it,
// so each comparison shows that parse really wrote its result.
void OutputChoiceTest::parseTakesTheThreeWords()
{
    Wanted wanted = Wanted::Auto;
    QVERIFY(parse(" Raster ", &wanted));
    QCOMPARE(wanted, Wanted::Raster);
    QVERIFY(parse("OPENGL", &wanted));
    QCOMPARE(wanted, Wanted::OpenGL);
    QVERIFY(parse("auto", &wanted));
    QCOMPARE(wanted, Wanted::Auto);
    // An empty word is refused, not read as "auto", and a known word with something added does not
    // count either.
    for (const char* bad : {"", "gl", "vulkan", "raster2"})
        QVERIFY2(!parse(bad, &wanted), bad);
}

// The steps build on each other through one state path: rememberRenderer returns true only when
// the stored name changes, and probe reads back what is stored.
void OutputChoiceTest::softwareRendererIsRememberedAndForgotten()
{
    QTemporaryDir dir;
    const QString state = dir.filePath("graphics");
    QVERIFY(probe(state).softwareRenderer.isEmpty());
    // A hardware driver leaves nothing to remember.
    QVERIFY(!rememberRenderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)", state));
    QVERIFY(probe(state).softwareRenderer.isEmpty());
    const QString llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
    QVERIFY(rememberRenderer(llvmpipe, state));
    QCOMPARE(probe(state).softwareRenderer, llvmpipe);
    // The same again changes nothing (and is not said again).
    QVERIFY(!rememberRenderer(llvmpipe, state));
    // A run on a graphics processor forgets it.
    QVERIFY(rememberRenderer("AMD Radeon RX 6600 (radeonsi, navi23)", state));
    QVERIFY(probe(state).softwareRenderer.isEmpty());
    // These names are only tested for recognition; they do not go through the stored state.
    for (const char* name : {"softpipe", "Software Rasterizer (swrast)"})
        QVERIFY2(isSoftwareRenderer(name), name);
}

void OutputChoiceTest::environmentAsksForSoftware_data()
{
    QTest::addColumn<QByteArray>("value"); // null: unset
    QTest::addColumn<bool>("forced");
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("true") << QByteArray("true") << true;
    // Being set is not enough: "0" and "false" must leave software rendering unforced.
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("false") << QByteArray("false") << false;
}

void OutputChoiceTest::environmentAsksForSoftware()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, forced);
    const QByteArray before = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    // qgetenv gives an empty result both for an unset and for an empty variable, so this flag is
    // needed to put back exactly what was there.
    const bool wasSet = qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE");
    if (value.isNull())
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
    else
        qputenv("LIBGL_ALWAYS_SOFTWARE", value);
    QTemporaryDir dir;
    // Kept in a variable so that the environment is restored before the comparison, which returns
    // at once on failure and would otherwise pass the changed value on to later tests.
    const bool seen = probe(dir.filePath("graphics")).softwareForced;
    if (wasSet)
        qputenv("LIBGL_ALWAYS_SOFTWARE", before);
    else
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
    QCOMPARE(seen, forced);
}

QTEST_GUILESS_MAIN(OutputChoiceTest)
#include "tst_outputchoice.moc"
