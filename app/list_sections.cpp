#include "app/list_sections.h"

#include <memory>
#include <utility>

#include "app/settings_command.h"
#include "commands/command_interpreter.h"
#include "removal/component_unregistration.h"
#include "removal/environment_removal.h"
#include "removal/file_removal.h"
#include "removal/registry_removal.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "system/platform.h"
#include "system/tables.h"

namespace {

constexpr uint32_t kSettingChangeTimeoutMs = 5000;

// A handler that needs the entry's text alone.
template <void (*Act)(const Text&)>
void OnText(const ListEntry& entry) {
  Act(entry.text);
}

constexpr ListHandlers kHandlers = {OnText<ExecuteCommand>,     OnText<RemoveEnvironmentEntry>,
                                    OnText<RemoveFontFile>,     OnText<UnregisterActiveX>,
                                    OnText<UnregisterAssembly>, OnText<UnregisterTypeLibrary>,
                                    OnText<DeleteIniValue>,     RemoveListedFile,
                                    OnText<DeleteRegistryKey>,  OnText<DeleteRegistryValue>,
                                    RemoveListedFolder};
ListHandlers handlers = kHandlers;

// Every window learns that the fonts changed.
void AnnounceFontChange(TextList&, FolderDisposition&) {
  Sys().BroadcastFontChange();
  LogAction(u"broadcast", u"WM_FONTCHANGE", LogResult::Plain(u"posted"));
}

// The files that stayed go to the completion; then the settings-removal
// command.
void AfterFiles(TextList& left, FolderDisposition&) {
  State().LeftoverList = std::make_unique<TextList>(std::move(left));
  Sys().ProcessMessages();
  RunSettingsCommand();
}

// A listed installation folder is left to the scripts; then the messages
// are looked at once more as the sequence goes on.
void AfterFolders(TextList& left, FolderDisposition& folders) {
  EndListedFolders(left, folders);
  Sys().ProcessMessages();
}

// Once the commands after the removal have run, every window learns that
// the environment changed, when the configuration changes it.
void AnnounceEnvironmentChange(TextList&, FolderDisposition&) {
  if (!Config().SectionExists(u"Environment")) return;
  LogPhase(u"Environment");
  Sys().BroadcastSettingChange(u"Environment", kSettingChangeTimeoutMs);
  LogAction(u"broadcast", u"WM_SETTINGCHANGE Environment", LogResult::Plain(u"sent"));
}

using enum ListId;
using enum Stage;
using enum RunsWhen;
using enum AbortTest;
using H = ListHandlers;

constexpr ListSection kListSections[] = {
    {ExecAtUninstallStart, u"ExecAtUninstallStart", Walk::Upwards, First, u"Start commands", SectionExists,
     &H::ExecuteCommand, AfterEachEntry, nullptr},
    {ExecBeforeUninstall, u"ExecBeforeUninstall", Walk::Upwards, Second, u"Commands before the removal",
     EveryRun, &H::ExecuteCommand, AfterEachEntry, nullptr},
    {Environment, u"Environment", Walk::Downwards, Second, u"Environment", EveryRun,
     &H::RemoveEnvironmentEntry, None, nullptr},
    {Fonts, u"Fonts", Walk::Downwards, Second, u"Fonts", SectionExists, &H::RemoveFontFile, None,
     AnnounceFontChange},
    {ActiveX, u"ActiveX", Walk::Downwards, Second, u"ActiveX", EveryRun, &H::UnregisterActiveX, None,
     nullptr},
    {Assembly, u".NET-Assembly", Walk::Downwards, Second, u".NET assemblies", EveryRun,
     &H::UnregisterAssembly, None, nullptr},
    {TypeLibrary, u"TypeLibrary", Walk::Downwards, Second, u"Type libraries", EveryRun,
     &H::UnregisterTypeLibrary, None, nullptr},
    {IniValues, u"INIValues", Walk::Downwards, Second, u"Values in other INI files", EveryRun,
     &H::DeleteIniValue, None, nullptr},
    {Files, u"Files", Walk::Upwards, Second, u"Files", EveryRun, &H::RemoveListedFile, None, AfterFiles},
    {RegistryKeys, u"RegistryKeys", Walk::Upwards, Second, u"Registry keys", EveryRun, &H::DeleteRegistryKey,
     None, nullptr},
    {RegistryValues, u"RegistryValues", Walk::Upwards, Second, u"Registry values", EveryRun,
     &H::DeleteRegistryValue, None, nullptr},
    {Folders, u"Folders", Walk::Downwards, Second, u"Folders", EveryRun, &H::RemoveListedFolder, None,
     AfterFolders},
    // A command after the removal may ask for an abort; it is too late for
    // one, so nothing looks.
    {ExecAfterUninstall, u"ExecAfterUninstall", Walk::Upwards, Second, u"Commands after the removal",
     EveryRun, &H::ExecuteCommand, None, AnnounceEnvironmentChange},
};

static_assert(RowsInTheOrderOfTheirIds(kListSections), "ListSectionOf finds a row by its id");

}  // namespace

ListHandlers& Handlers() { return handlers; }
void RestoreHandlers() { handlers = kHandlers; }

std::span<const ListSection> ListSections() { return kListSections; }

const ListSection& ListSectionOf(ListId id) {
  // The rows stand in the order of their ids.
  return kListSections[static_cast<size_t>(id)];
}

bool IsListSection(TextView name) {
  for (const ListSection& list : kListSections)
    if (EqualIgnoringCase(list.name, name)) return true;
  return false;
}
