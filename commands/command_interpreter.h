// Command entries of the three Exec sections.
#pragma once

#include "system/text.h"

// Runs one command entry; may set AbortRequested.
void ExecuteCommand(const Text& entry);
