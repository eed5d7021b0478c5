// The second stage: every removal phase in its fixed order.
#pragma once

#include "system/text.h"

// Runs the whole removal and the completion, which closes the main window.
// Does not return when the run ends early (exit code 1).
void RunUninstall();

// Runs [General] UninstallSettingsCommand through cmd.exe, after asking
// unless the run is silent. Nothing happens when reinstalling.
void RunSettingsCommand();

using EntryHandler = void (*)(const Text& entry);

// The handlers the list phases hand their entries to. Tests replace them
// to watch the walk.
struct ListHandlers {
  EntryHandler ExecuteCommand;
  EntryHandler RemoveEnvironmentEntry;
  EntryHandler RemoveFontFile;
  EntryHandler UnregisterActiveX;
  EntryHandler UnregisterAssembly;
  EntryHandler UnregisterTypeLibrary;
  EntryHandler DeleteIniValue;
  EntryHandler DeleteRegistryKey;
  EntryHandler DeleteRegistryValue;
};
ListHandlers& Handlers();
void RestoreHandlers();
