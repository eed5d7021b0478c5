// The listed folders, and the full removal of the program group and the
// installation folder.
#pragma once

#include "system/text.h"

// Removes the folders of [Folders] that are empty, from the last entry to
// the first. The installation folder is only marked: it may hold the running
// program, so the scripts at the end remove it.
void RemoveListedFolders();

// Under [General] UninstallFull (never when reinstalling): the program group
// and the installation folder tree; under AltMethod the installation folder
// tree alone. What stays of the installation folder's tree is moved aside
// and noted in FolderDisposition for the scripts.
void RemoveProgramGroupAndInstallDir();

// Whether ProgramGroupDir names a program group: a folder inside a Start
// Menu's Programs folder as Windows resolves the path, never the Programs
// folder itself nor a protected folder inside it.
bool IsProgramGroup(const Text& group);

// Whether a folder may be deleted as a whole tree: never a missing folder or
// a protected one (protected_folders.h).
bool IsRemovableFolder(const Text& path);

// Deletes the folder with everything in it, as far as possible. A folder
// link inside it is removed as a link, never entered.
void DeleteTree(Text folder);
