// The entry formats of [RegistryKeys] and [RegistryValues]: a view code, a
// root name and a key path, and for a value the separator "*?" and the value
// name. The parsers only read the text, so other tools can use them.
#pragma once

#include <cstdint>
#include <optional>

#include "config/findings.h"
#include "system/platform.h"
#include "system/text.h"

// The view code, the entry's first character (compared with case).
enum class RegistryViewCode {
  Chosen,   // "D": the 64-bit view when [General] x64 is set, else the process's own
  Process,  // "3": the process's own view (the 32-bit one on 64-bit Windows)
  Bits64,   // "6": the 64-bit view
};

struct RegistryKeyEntry {
  RegistryViewCode View;
  RegistryRoot Root;
  Text Key;  // as written, without a trailing "\"; the registry compares it ignoring case
  // Below Software\Classes a copy of the key, named with "_copy" appended,
  // is moved back in its place once the key is gone.
  bool RestoresCopy;
};

struct RegistryValueEntry {
  RegistryViewCode View;
  RegistryRoot Root;
  Text Key;    // without a trailing "\"; may be empty: a value of the predefined key itself
  Text Value;  // empty names the key's default value
};

// Nothing for an unusable entry: no "\", a view code other than "D", "3",
// "6" (an entry that starts with its root, in the long or the short form,
// is told to lack one), a root name other than the four long ones, a key
// path with an empty name in it (a leading or doubled "\"; one trailing "\"
// is dropped), and for [RegistryKeys] a key that holds Windows' own settings
// or every program's registrations (protected_keys.h), in any spelling.
// `why`, when given, receives the reason.
std::optional<RegistryKeyEntry> ParseRegistryKeyEntry(TextView entry, PassOver* why = nullptr);
// Nothing, further, for an entry without "*?".
std::optional<RegistryValueEntry> ParseRegistryValueEntry(TextView entry, PassOver* why = nullptr);

// The access value for a view code: KEY_ALL_ACCESS, with KEY_WOW64_64KEY for
// "6", and for "D" when `use_64bit_view` is set.
uint32_t RegistryAccess(RegistryViewCode view, bool use_64bit_view);
