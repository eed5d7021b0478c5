// Names of this run's own for what it leaves behind. A file that cannot be
// deleted while the run lasts (the program itself, a running program's
// file, a loaded library) can still be renamed in its folder. Moved aside
// to a name that no installer uses, it frees its own name for a new
// installation, and what runs after the program has exited deletes that
// name and no other: never a file a later installation put there.
#pragma once

#include <optional>

#include "system/platform.h"
#include "system/text.h"

// The next name of this run's own: "~Uninstall-<16 hex digits>-<n>.tmp",
// the digits a random number drawn once a run (so that no other run, and
// nobody who could not read this run's scripts, knows them), n counting the
// run's names from 1. Nothing when the system gives no random number.
std::optional<Text> NextAsideName();

// Moves the file at `path` aside, in its own folder: its new full path, or
// nothing when it cannot be moved (logged, with why). A run that guards its
// places renames it through its checked folder, by name.
std::optional<Text> MoveAside(const Text& path);

// Moves the file `name` of the held folder (`folder_path` as the run names
// it) aside in that folder: its new name, or nothing (logged).
std::optional<Text> MoveAsideInHeldFolder(HeldPlace& folder, const Text& folder_path, const Text& name);

// Gives the file that was moved aside from `original` to `aside` its own
// name back (logged). False when it cannot.
bool MoveBack(const Text& aside, const Text& original);
