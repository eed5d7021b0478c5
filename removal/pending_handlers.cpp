// Handlers whose removals are not built yet. Each one passes over its entry,
// as every handler does with an entry it cannot use, so the sequence around
// them runs in full. Each moves to its own file when it is built.
#include "app/run_state.h"
#include "completion/completion.h"
#include "removal/folder_removal.h"
#include "system/platform.h"

void RemoveListedFolders() {}
void RemoveProgramGroupAndInstallDir() {}

void ReportLeftoversAndCompletion() { State().LeftoverList.reset(); }

void FinishAndRemoveSelf() {
  State().Config.reset();
  State().WorkList.reset();
  Sys().CloseMainWindow();
}
