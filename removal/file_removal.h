// The files listed in [Files].
#pragma once

#include <cstdint>

#include "app/run_state.h"

// Deletes every listed file, moving the progress bar, and appends each entry
// whose file stays on disk to `leftovers`. Ends the process with exit code 1
// when the user gives up.
void RemoveListedFiles(TextList& leftovers);

// The bar's position for entry `index` of a list bounded by `bound`: the
// share of the list before it, rounded half to even.
int FileProgressPosition(int64_t index, int32_t bound);
