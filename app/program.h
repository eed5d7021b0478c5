// The program's entry and the two handlers of its main window.
#pragma once

// Runs the whole program on the platform set with SetPlatform and returns
// the exit code of a run that ends through the message loop.
int ProgramMain();

// Creation handler: switches, configuration, caption, run settings, stage.
void FormCreate();
// Activation handler: hides the window in silent mode and starts the removal.
void FormActivate();
