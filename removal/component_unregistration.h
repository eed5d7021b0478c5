// Entries of [Fonts], [ActiveX], [.NET-Assembly], [TypeLibrary] and
// [INIValues].
#pragma once

#include "system/text.h"

void RemoveFontFile(const Text& entry);
void UnregisterActiveX(const Text& entry);
void UnregisterAssembly(const Text& entry);
void UnregisterTypeLibrary(const Text& entry);
void DeleteIniValue(const Text& entry);
