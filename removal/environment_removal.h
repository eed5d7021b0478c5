// Entries of [Environment]: variables and list items removed from the
// user's or the system's environment.
#pragma once

#include <optional>

#include "removal/environment_entry.h"
#include "system/text.h"

void RemoveEnvironmentEntry(const Text& entry);

// Whether an entry of this scope changes the system's environment (below
// HKEY_LOCAL_MACHINE) rather than the user's (below HKEY_CURRENT_USER).
bool UsesSystemEnvironment(EnvironmentScope scope);
// The key that holds that environment.
TextView EnvironmentKey(bool system);

// The ";"-separated list `list` without the first occurrence of `item`
// (compared ignoring ASCII letter case only), with the semicolons around it
// tidied; nothing when the item is not in the list.
std::optional<Text> WithoutListItem(TextView list, TextView item);
