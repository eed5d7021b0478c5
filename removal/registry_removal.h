// Entries of [RegistryKeys] and [RegistryValues].
#pragma once

#include "system/text.h"

void DeleteRegistryKey(const Text& entry);
void DeleteRegistryValue(const Text& entry);
