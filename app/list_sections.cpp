#include "app/list_sections.h"

#include "commands/command_interpreter.h"
#include "removal/component_unregistration.h"
#include "removal/environment_removal.h"
#include "removal/registry_removal.h"
#include "system/tables.h"

namespace {

constexpr ListHandlers kHandlers = {ExecuteCommand,    RemoveEnvironmentEntry, RemoveFontFile,
                                    UnregisterActiveX, UnregisterAssembly,     UnregisterTypeLibrary,
                                    DeleteIniValue,    DeleteRegistryKey,      DeleteRegistryValue};
ListHandlers handlers = kHandlers;

using enum ListId;
using enum Stage;
using enum RunsWhen;
using H = ListHandlers;

constexpr ListSection kListSections[] = {
    {ExecAtUninstallStart, u"ExecAtUninstallStart", Walk::Upwards, First, u"Start commands", SectionExists,
     &H::ExecuteCommand},
    {ExecBeforeUninstall, u"ExecBeforeUninstall", Walk::Upwards, Second, u"Commands before the removal",
     EveryRun, &H::ExecuteCommand},
    {Environment, u"Environment", Walk::Downwards, Second, u"Environment", EveryRun,
     &H::RemoveEnvironmentEntry},
    {Fonts, u"Fonts", Walk::Downwards, Second, u"Fonts", SectionExists, &H::RemoveFontFile},
    {ActiveX, u"ActiveX", Walk::Downwards, Second, u"ActiveX", EveryRun, &H::UnregisterActiveX},
    {Assembly, u".NET-Assembly", Walk::Downwards, Second, u".NET assemblies", EveryRun,
     &H::UnregisterAssembly},
    {TypeLibrary, u"TypeLibrary", Walk::Downwards, Second, u"Type libraries", EveryRun,
     &H::UnregisterTypeLibrary},
    {IniValues, u"INIValues", Walk::Downwards, Second, u"Values in other INI files", EveryRun,
     &H::DeleteIniValue},
    {Files, u"Files", Walk::Upwards, Second, u"Files", EveryRun, nullptr},
    {RegistryKeys, u"RegistryKeys", Walk::Upwards, Second, u"Registry keys", EveryRun, &H::DeleteRegistryKey},
    {RegistryValues, u"RegistryValues", Walk::Upwards, Second, u"Registry values", EveryRun,
     &H::DeleteRegistryValue},
    {Folders, u"Folders", Walk::Downwards, Second, u"Folders", EveryRun, nullptr},
    {ExecAfterUninstall, u"ExecAfterUninstall", Walk::Upwards, Second, u"Commands after the removal",
     EveryRun, &H::ExecuteCommand},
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
