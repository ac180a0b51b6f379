#pragma once
// The application's look, set up once before the main window loads its
// controls. Linux has no visual styles to switch on: the controls get one
// well-defined style and its palette instead of whatever the desktop offers.
// The contrast rules the looks are checked and chosen by.
#include "controls/ReadableColours.h"

// Sets the Fusion style and its standard palette the first time it is
// called; later calls and a missing widget application do nothing.
void InitXPLooks();
