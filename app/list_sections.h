// The numbered lists of the configuration, one row each, in the order a run
// walks them: the section, its walking direction, the stage and phase it
// belongs to, when that runs, and the handler that parses each entry and acts
// on it. The removal sequence walks the rows; uninstcheck describes the same
// rows, and the log names each phase after its section.
#pragma once

#include <cstdint>
#include <span>

#include "run/list_walk.h"
#include "system/text.h"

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

enum class ListId : uint8_t {
  ExecAtUninstallStart,
  ExecBeforeUninstall,
  Environment,
  Fonts,
  ActiveX,
  Assembly,
  TypeLibrary,
  IniValues,
  Files,
  RegistryKeys,
  RegistryValues,
  Folders,
  ExecAfterUninstall,
};

enum class Stage : uint8_t { First, Second };

// When a list's phase runs.
enum class RunsWhen : uint8_t { EveryRun, SectionExists };

struct ListSection {
  ListId id;
  TextView name;  // of the section, and of the phase in the log
  Walk walk;
  Stage stage;
  TextView phase;  // the phase in words, as uninstcheck names it
  RunsWhen when;
  // Parses one entry and acts on it; none where the phase walks the list
  // in a loop of its own (the progress bar of [Files], the installation
  // folder of [Folders]).
  EntryHandler ListHandlers::*handler;
};

// Every list, in the order a run walks them.
std::span<const ListSection> ListSections();
const ListSection& ListSectionOf(ListId id);
// Whether a section of that name (case ignored) is one of the lists.
bool IsListSection(TextView name);

// Walks the list's entries in its direction and hands each to its handler;
// `after_each` runs after every entry.
template <typename AfterEach>
void WalkListSection(const ListSection& list, AfterEach after_each) {
  WalkList(list.name, list.walk, Handlers().*list.handler, after_each);
}
inline void WalkListSection(const ListSection& list) {
  WalkListSection(list, [] {});
}
