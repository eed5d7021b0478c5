// The files listed in [Files].
#pragma once

#include <cstdint>

#include "run/list_walk.h"
#include "run/run_state.h"

// Deletes the file of one [Files] entry, moving the progress bar, and leaves
// the entry to the completion (the walk's left entries) when its file stays
// on disk. Ends the process with exit code 1 when the user gives up.
void RemoveListedFile(const ListEntry& listed);

// Whether the entry names the program `program` or its configuration (the
// program's path with ".ini"), which the script removes once the program has
// ended, in any spelling Windows reads as that file: "." and "..", "/",
// letter case, short names, folder links. Only a program whose name holds
// "UNINSTALL" skips its own files.
bool IsOwnFile(const Text& entry, const Text& program);

// The bar's position for entry `index` of a list bounded by `bound`: the
// share of the list before it, rounded half to even.
int FileProgressPosition(int64_t index, int32_t bound);
