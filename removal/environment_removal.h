// Entries of [Environment]: variables and list items removed from the
// user's or the system's environment.
#pragma once

#include "system/text.h"

void RemoveEnvironmentEntry(const Text& entry);
