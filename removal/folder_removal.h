// The listed folders, and the full removal of the program group and the
// installation folder.
#pragma once

#include "run/list_walk.h"
#include "system/text.h"

// How the scripts written at the end are to remove the installation folder,
// which may hold the running program: what the folder removal hands on to
// the completion.
struct FolderDisposition {
  bool InstallDirListed = false;  // [Folders] names it
  // The run removed its tree (the full removal, or the alternative method),
  // and the scripts remove what stayed of it, as below.
  bool InstallDirTreeRemoved = false;
  // What stayed of that tree, as paths below the installation folder: the
  // files moved aside to names of the run's own, and the folders that could
  // not be removed, deepest first ("" for the installation folder itself).
  TextList TreeFilesAside;
  TextList TreeFoldersLeft;
};

// Removes the folder of one [Folders] entry when it is empty. The
// installation folder is only left to the scripts at the end (the walk's
// left entries): it may hold the running program.
void RemoveListedFolder(const ListEntry& listed);
// The end of the [Folders] walk: whether it left the installation folder to
// the scripts (`left`, the walk's left entries) goes into `folders`.
void EndListedFolders(const TextList& left, FolderDisposition& folders);

// Under [General] UninstallFull (never when reinstalling): the program group
// and the installation folder tree; under AltMethod the installation folder
// tree alone. What stays of the installation folder's tree is moved aside
// and noted in `folders` for the scripts.
void RemoveProgramGroupAndInstallDir(FolderDisposition& folders);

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
