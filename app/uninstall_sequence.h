// The second stage: every removal phase in its fixed order.
#pragma once

#include "system/text.h"

// Runs the whole removal and the completion, which closes the main window.
// Does not return when the run ends early (exit code 1).
void RunUninstall();
