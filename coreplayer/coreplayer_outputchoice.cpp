/*
 * Decides between the OpenGL and the raster output, and remembers across runs when OpenGL turned
 * out to be software. probe() collects the facts from /dev/dri, the environment and the state
 * file; choose() turns them into a decision without looking at the system itself.
 * rememberRenderer() writes the entry that a later probe() reads, which is how one run steers the
 * next run's auto choice.
 */
#include "coreplayer_outputchoice.h"

#include "configfile.h"
#include "logging.h"

#include <QDir>
#include <QHash>

namespace {

const QString kRendererKey = QStringLiteral("software_gl_renderer");

} // namespace

QString CorePlayerPictureOutput::kindName(Kind kind)
{
    return kind == Kind::Raster ? QStringLiteral("raster") : QStringLiteral("OpenGL");
}

namespace CorePlayerOutputChoice {

// On false *wanted is left untouched, so a default set by the caller survives.
bool parse(const QString& text, Wanted* wanted)
{
    const QString value = text.trimmed().toLower();
    if (value == QLatin1String("auto"))
        *wanted = Wanted::Auto;
    else if (value == QLatin1String("opengl"))
        *wanted = Wanted::OpenGL;
    else if (value == QLatin1String("raster"))
        *wanted = Wanted::Raster;
    else
        return false;
    return true;
}

QString defaultStateFile()
{
    return ConfigFile::userBasePath() + QStringLiteral("/state/graphics");
}

Machine probe(const QString& stateFile)
{
    Machine machine;
    // Device nodes are neither plain files nor folders to QDir, so without QDir::System they would
    // not be listed. A missing /dev/dri gives an empty list, hence no render node.
    machine.renderNode =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    // Mesa reads the variable as a boolean.
    const QString forced = qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE").trimmed().toLower();
    // Unset, empty, "0", "false" and "no" count as off; any other text, such as "1", counts as on.
    machine.softwareForced = !forced.isEmpty() && forced != QLatin1String("0")
        && forced != QLatin1String("false") && forced != QLatin1String("no");
    QHash<QString, QString> state;
    ConfigFile::loadConfigFileToHash(stateFile.isEmpty() ? defaultStateFile() : stateFile, state);
    const QString renderer = state.value(kRendererKey);
    // Checked again on reading, so that an entry naming anything but a software rasteriser does
    // not keep auto away from OpenGL.
    if (isSoftwareRenderer(renderer))
        machine.softwareRenderer = renderer;
    return machine;
}

CorePlayerPictureOutput::Kind choose(Wanted wanted, const Machine& machine, QString* reason)
{
    using Kind = CorePlayerPictureOutput::Kind;
    QString why;
    Kind kind = Kind::OpenGL;
    switch (wanted) {
    case Wanted::OpenGL:
        why = QStringLiteral("asked for");
        break;
    case Wanted::Raster:
        kind = Kind::Raster;
        why = QStringLiteral("asked for");
        break;
    case Wanted::Auto:
        // Raster unless all three checks pass. Their order only settles which reason is given:
        // with no render node and the variable set, the render node is named.
        kind = Kind::Raster;
        if (!machine.renderNode)
            why = QStringLiteral("no render node in /dev/dri");
        else if (machine.softwareForced)
            why = QStringLiteral("LIBGL_ALWAYS_SOFTWARE is set");
        else if (!machine.softwareRenderer.isEmpty())
            why = QStringLiteral("an earlier run found OpenGL to be %1").arg(machine.softwareRenderer);
        else {
            kind = Kind::OpenGL;
            why = QStringLiteral("a render node is there");
        }
        break;
    }
    if (reason)
        *reason = why;
    return kind;
}

bool isSoftwareRenderer(const QString& glRenderer)
{
    const QString name = glRenderer.toLower();
    // Looked for inside the text, since drivers add more details to the name.
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe"))
        || name.contains(QLatin1String("swrast"));
}

bool rememberRenderer(const QString& glRenderer, const QString& stateFile)
{
    const QString path = stateFile.isEmpty() ? defaultStateFile() : stateFile;
    QHash<QString, QString> state;
    // The whole file is read first because it is written back whole: other keys in it have to
    // survive.
    ConfigFile::loadConfigFileToHash(path, state);
    const bool software = isSoftwareRenderer(glRenderer);
    const QString before = state.value(kRendererKey);
    // Nothing to write if the same software name is already stored, or if a hardware renderer
    // finds no entry to forget. This spares a write on most repeated runs.
    if (software ? before == glRenderer : before.isEmpty())
        return false;
    if (software)
        state.insert(kRendererKey, glRenderer);
    else
        state.remove(kRendererKey);
    // A failed write also returns false, so false does not prove that the file is up to date.
    if (!ConfigFile::saveHashToConfigFile(path, state)) {
        qCWarning(lcVideo) << "cannot write" << path;
        return false;
    }
    return true;
}

} // namespace CorePlayerOutputChoice
