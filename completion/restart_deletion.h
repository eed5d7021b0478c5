// Deletions left to the next restart (/REBOOTOK): what a run that asks
// nothing leaves goes into Windows' own list of pending deletions, which the
// system carries out at its next start, before any program can hold a file,
// and the run tells its caller that a restart completes the removal.
#pragma once

#include <cstdint>

#include "removal/folder_removal.h"
#include "system/text.h"

// ERROR_SUCCESS_REBOOT_REQUIRED: what deployment tools (Intune,
// Configuration Manager) read as "done; a restart completes it".
constexpr uint32_t kRestartCompletes = 3010;

// Registers each of `files`, then each of `folders`, the deepest first (the
// system removes a folder only when it is empty by then), for deletion at
// the next restart, and logs each. A path whose way a later act of the
// system could be led elsewhere on (WhyNotInALaterRun) is left in place.
// True when every one was registered.
bool RegisterDeletionsAtRestart(const TextList& files, const TextList& folders);

// What stayed of the installation folder (as `disposition` tells) where the
// run leaves it to later:
// after the removal of its tree, the tree's files moved aside (added to
// `files`) and its folders that stayed, the deepest first, with the folder
// itself (added to `folders`); else the folder itself where [Folders] names it.
void AddWhatStaysOfInstallDir(TextList& files, TextList& folders, const FolderDisposition& disposition);
