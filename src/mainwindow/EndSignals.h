#pragma once
// The system's requests to end the program (SIGTERM at a logout or shutdown,
// SIGHUP when the terminal goes, SIGINT from Ctrl+C, the session manager's
// quit) end it as the close box does: settings written, work files cleared.
class frmMain;

// Catches the end signals from here on; one that arrives before the window
// exists waits until subEndOnSignal takes it.
void subCatchEndSignals();
// Hands the caught end signals, and the session manager's requests, to the
// window from its event loop.
void subEndOnSignal(frmMain* window);
