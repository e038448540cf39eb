#pragma once
// SIGTERM and SIGINT (a logout, Ctrl-C in the terminal) close the window as its close button
// does, so that the program ends the same orderly way, with exit code 0. The signal handler only
// writes a byte to a pipe; a notifier on the GUI thread reads it and closes the window. Set up
// once, on the GUI thread, for the program's one window.

class QWidget;

void closeOnTerminationSignals(QWidget& window);
