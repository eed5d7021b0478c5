#pragma once

// The second stage's removal, started once the window has been shown. Ends
// by closing the main window, or ends the process early with exit code 1.
void RunUninstall();
