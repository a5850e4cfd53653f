#pragma once

#include "coreplayer_pictureoutput.h"

#include <QString>

// Which picture output a run uses. OpenGL where there is a graphics
// processor; the raster output where OpenGL would be the software
// rasteriser, which costs more CPU than converting the pictures with the
// scaler and loads a large driver besides.
namespace CorePlayerOutputChoice {

enum class Wanted { Auto, OpenGL, Raster };

// "auto", "opengl", "raster" (any case); false for anything else.
bool parse(const QString& text, Wanted* wanted);

// What auto looks at.
struct Machine {
    bool renderNode = false;       // a /dev/dri/renderD* device exists
    bool softwareForced = false;   // LIBGL_ALWAYS_SOFTWARE asks for the rasteriser
    QString softwareRenderer;      // remembered GL_RENDERER of a software driver, or empty
};
Machine probe(const QString& stateFile = QString());

// The output for what is wanted on that machine; reason says why auto chose.
CorePlayerPictureOutput::Kind choose(Wanted wanted, const Machine& machine, QString* reason = nullptr);

// GL_RENDERER of Mesa's software rasterisers (llvmpipe, softpipe, swrast).
bool isSoftwareRenderer(const QString& glRenderer);

// Where a run remembers that OpenGL turned out to be software:
// <user folder>/state/graphics.
QString defaultStateFile();
// Remembers (or forgets, for a hardware renderer) what OpenGL ran on.
// Returns true when what is remembered changed.
bool rememberRenderer(const QString& glRenderer, const QString& stateFile = QString());

} // namespace CorePlayerOutputChoice
