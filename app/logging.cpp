/*
 * Defines the logging categories the header declares: each macro makes a function that returns the
 * category of that dotted name.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcApp, "zentavo.app")
Q_LOGGING_CATEGORY(lcConfig, "zentavo.config")
Q_LOGGING_CATEGORY(lcEngine, "zentavo.engine")
Q_LOGGING_CATEGORY(lcAudio, "zentavo.audio")
Q_LOGGING_CATEGORY(lcVideo, "zentavo.video")
Q_LOGGING_CATEGORY(lcUi, "zentavo.ui")
Q_LOGGING_CATEGORY(lcList, "zentavo.list")
Q_LOGGING_CATEGORY(lcDesktop, "zentavo.desktop")
Q_LOGGING_CATEGORY(lcNetwork, "zentavo.network")
