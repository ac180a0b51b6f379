#pragma once
// The main window's package commands: the basket as a screensaver or
// slideshow ("Save As", "Screensaver/Slide") and the previewed picture as a
// greeting ("Save As greeting image").
class frmMain;
struct PackageWorkspace;

PackageWorkspace fncPackageWorkspace(frmMain* form);
// Shows frmScreenSaverOptions; Generate writes the package.
void subSaveAsScreensaver(frmMain* form);
// Shows frmExecutable over the main window; Create asks for the file and
// writes the greeting of the previewed file.
void subSaveAsGreeting(frmMain* form);
