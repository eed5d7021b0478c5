// The end of the removal: what stayed, the closing dialogs, the restart and
// the removal of the program itself.
#pragma once

// Deals with the files that stayed (LeftoverList) and shows the closing
// dialogs; releases LeftoverList.
void ReportLeftoversAndCompletion();

// Offers the restart, removes the program and its configuration after it
// exits, and closes the main window.
void FinishAndRemoveSelf();
