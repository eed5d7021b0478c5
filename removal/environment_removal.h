// Entries of [Environment]: variables and list items removed from the
// user's or the system's environment.
#pragma once

#include <optional>

#include "system/text.h"

void RemoveEnvironmentEntry(const Text& entry);

// The ";"-separated list `list` without the first occurrence of `item`
// (compared ignoring case), with the semicolons around it tidied; nothing
// when the item is not in the list by ASCII case rules.
std::optional<Text> WithoutListItem(TextView list, TextView item);
