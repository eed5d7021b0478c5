// The listed folders, and the full removal of the program group and the
// installation folder.
#pragma once

#include "system/text.h"

// Removes the folders of [Folders] that are empty, from the last entry to
// the first.
void RemoveListedFolders();

// Under [General] UninstallFull: the program group and the installation
// folder tree.
void RemoveProgramGroupAndInstallDir();
