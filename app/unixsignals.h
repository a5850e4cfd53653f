#pragma once

// Turns SIGTERM, SIGINT and SIGHUP into a normal quit of the event loop, so
// the window closes as if the user had closed it and its state is saved.
void quitEventLoopOnTerminationSignals();
