#include "removal/uninstall_sequence.h"

#include "system/platform.h"

// The removal phases are not built yet: the sequence moves the bar to the
// end and closes the window.
void RunUninstall() {
  Sys().SetProgress(100);
  Sys().ProcessMessages();
  Sys().CloseMainWindow();
}
