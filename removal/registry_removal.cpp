/*
 * Removes one registry key or one registry value per call and logs the outcome. Both functions
 * parse the entry, work out the access from its view and the run's Use64BitView, then act and log
 * with that same root and access. An entry that does not parse ends there: an empty one silently,
 * any other logged with its reason.
 */
#include "removal/registry_removal.h"

#include "removal/registry_entry.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "system/platform.h"
#include "system/registry.h"

void DeleteRegistryKey(const Text& entry) {
  PassOver why;
  const auto parsed = ParseRegistryKeyEntry(entry, &why);
  if (!parsed) {
    if (!entry.empty()) LogAction(u"delete key", entry, LogResult::PassedOver(why));
    return;
  }
  const RegistryPlace place{parsed->Root, RegistryAccess(parsed->View, State().Use64BitView)};
  if (!KeyExists(place, parsed->Key)) {
    LogKeyAction(u"delete key", place.root, place.access, parsed->Key, LogResult::NotThere());
  } else {
    // Log right after this call: for Failed() the log reads the system's last error, which another
    // call in between could replace.
    const bool deleted = DeleteKey(place, parsed->Key);
    LogKeyAction(u"delete key", place.root, place.access, parsed->Key,
                 deleted ? LogResult::Removed() : LogResult::Failed());
  }
  // Runs whether or not the key was there. MoveKey needs the key's own name
  // to be free, so a key that could not be deleted keeps its copy beside it.
  if (parsed->RestoresCopy) {
    // The suffix goes on the whole path, so the copy is a sibling: "Software\Vendor" is restored
    // from "Software\Vendor_copy".
    const Text copy = parsed->Key + u"_copy";
    if (KeyExists(place, copy)) {
      const bool moved = MoveKey(place, copy, parsed->Key);
      LogKeyAction(u"restore copy", place.root, place.access, copy,
                   moved ? LogResult::Done(u"moved to " + parsed->Key) : LogResult::Failed());
    }
  }
}

void DeleteRegistryValue(const Text& entry) {
  PassOver why;
  const auto parsed = ParseRegistryValueEntry(entry, &why);
  if (!parsed) {
    if (!entry.empty()) LogAction(u"delete value", entry, LogResult::PassedOver(why));
    return;
  }
  const RegistryPlace place{parsed->Root, RegistryAccess(parsed->View, State().Use64BitView)};
  {
    // The key stays, even when this leaves it empty.
    const auto log = [&](const LogResult& result) {
      LogValueAction(u"delete value", place.root, place.access, parsed->Key, parsed->Value, result);
    };
    const OpenedKey key = OpenKey(place, parsed->Key);
    if (!key) {
      // Error 2 or 3 from opening the key is logged as "not there"; another code, such as 5, as a
      // failure with its reason.
      log(LogResult::FailedOrNotThere());
    } else if (!Sys().RegistryValueExists(key.Get(), parsed->Value)) {
      log(LogResult::NotThere());
    } else {
      log(Sys().RemoveRegistryValue(key.Get(), parsed->Value) ? LogResult::Removed() : LogResult::Failed());
    }
  }
  Sys().ProcessMessages();
}
