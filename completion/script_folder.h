// Where an elevated run (or one as SYSTEM) keeps its scripts. cmd reads a
// script again before every line, so whoever can change the file while it
// runs decides what runs with the script's rights: the user's own temporary
// folder is open to every process of the user, the Windows folder's Temp and
// ProgramData to every user. Such a run keeps each script in a folder made
// new for it that only Administrators and SYSTEM can change.
#pragma once

#include <optional>

#include "system/text.h"

// True when the run keeps its scripts in folders of their own: it runs
// elevated or as SYSTEM.
bool KeepsScriptsProtected();

// A folder made new inside `parent` under a random name, which only
// Administrators and SYSTEM can change; nothing when none could be made (or
// `parent` is empty). A name that is taken already, by a folder anybody
// made, gives way to another.
std::optional<Text> MakeProtectedFolder(const Text& parent);

// A folder made new inside `parent` under a random name, with the access
// list `parent` passes on, for a script that runs with the user's rights and
// must remove itself and its folder; nothing when none could be made. A name
// that is taken gives way to another.
std::optional<Text> MakeFolderOfItsOwn(const Text& parent);

// The Windows folder's Temp, where the self-removal script's folder is made;
// empty when Windows does not tell where its folder is.
Text WindowsTempFolder();

// The last line of a script in a folder of its own: it removes the folder
// with the script in it. (The script never runs in its folder: a folder that
// a program runs in, cmd or the console host it starts, cannot be removed.)
// Nothing when the path cannot be spelled.
std::optional<Text> FolderRemovalLine(const Text& folder);
