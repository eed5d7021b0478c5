#include "removal/registry_removal.h"

#include "app/run_state.h"
#include "removal/registry_entry.h"
#include "system/platform.h"
#include "system/registry.h"

void DeleteRegistryKey(const Text& entry) {
  const auto parsed = ParseRegistryKeyEntry(entry);
  if (!parsed) return;
  const RegistryPlace place{parsed->Root, RegistryAccess(parsed->View, State().Use64BitView)};
  if (KeyExists(place, parsed->Key)) DeleteKey(place, parsed->Key);
  // Runs whether or not the key was there. MoveKey needs the key's own name
  // to be free, so a key that could not be deleted keeps its copy beside it.
  if (parsed->RestoresCopy) {
    const Text copy = parsed->Key + u"_copy";
    if (KeyExists(place, copy)) MoveKey(place, copy, parsed->Key);
  }
}

void DeleteRegistryValue(const Text& entry) {
  const auto parsed = ParseRegistryValueEntry(entry);
  if (!parsed) return;
  const RegistryPlace place{parsed->Root, RegistryAccess(parsed->View, State().Use64BitView)};
  {
    // The key stays, even when this leaves it empty.
    const OpenedKey key = OpenKey(place, parsed->Key);
    if (key && Sys().RegistryValueExists(key.Get(), parsed->Value))
      Sys().RemoveRegistryValue(key.Get(), parsed->Value);
  }
  Sys().ProcessMessages();
}
