// The numbered lists of the configuration, one row each, in the order a run
// walks them: the section, its walking direction, the stage and phase it
// belongs to, when that runs, the handler that parses each entry and acts on
// it, and what the run does after each entry and after the walk. The run
// walks the rows; uninstcheck describes the same rows, and the log names each
// phase after its section.
#pragma once

#include <cstdint>
#include <span>

#include "removal/folder_removal.h"
#include "run/list_walk.h"
#include "system/text.h"

using EntryHandler = void (*)(const ListEntry& entry);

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
  EntryHandler RemoveListedFile;
  EntryHandler DeleteRegistryKey;
  EntryHandler DeleteRegistryValue;
  EntryHandler RemoveListedFolder;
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

// Whether an entry's request to give the uninstall up (AbortRequested) ends
// the run right after that entry.
enum class AbortTest : uint8_t { None, AfterEachEntry };

// What the run does right after a list's walk, given the entries its handler
// left (to the completion or the scripts) and what the folder removal hands
// on to them.
using PhaseEnd = void (*)(TextList& left, FolderDisposition& folders);

struct ListSection {
  ListId id;
  TextView name;  // of the section, and of the phase in the log
  Walk walk;
  Stage stage;
  TextView phase;  // the phase in words, as uninstcheck names it
  RunsWhen when;
  // Parses one entry and acts on it.
  EntryHandler ListHandlers::*handler;
  AbortTest abort_test;
  // A broadcast, the settings-removal command, the hand-over of what stayed;
  // none for most lists.
  PhaseEnd after;
};

// Every list, in the order a run walks them.
std::span<const ListSection> ListSections();
const ListSection& ListSectionOf(ListId id);
// Whether a section of that name (case ignored) is one of the lists.
bool IsListSection(TextView name);

// Walks the list's entries in its direction and hands each to its handler;
// `after_each` runs after every entry. Returns the entries the handler left.
template <typename AfterEach>
TextList WalkListSection(const ListSection& list, AfterEach after_each) {
  return WalkList(list.name, list.walk, Handlers().*list.handler, after_each);
}
inline TextList WalkListSection(const ListSection& list) {
  return WalkListSection(list, [] {});
}
