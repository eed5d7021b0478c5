#include "removal/component_unregistration.h"

#include <exception>
#include <memory>

#include "config/settings.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

// The registration programs show no window of their own with "/s"; they
// are started like any program and waited for, so that only one runs at a
// time. Their exit code lands in ExitCodeText and is not looked at; the
// log counts one other than 0, a registration that may have stayed.
LogResult RunRegistrationProgram(const Text& program, const Text& parameters) {
  return LogOfTool(RunProcess(program, parameters, kShowNormal, /*wait=*/true, /*elevated=*/false));
}

bool FileOfEntryExists(const std::optional<ComponentFileEntry>& file) {
  return file && Sys().FileExists(LongPath(file->Path));
}

// Why a run that guards its places neither loads the entry's file nor hands
// it to a tool that loads it; the entry is then logged as passed over. A file
// that may be loaded is held in `held` until the act is over.
std::optional<LogResult> RefusedLoad(const Text& file, std::unique_ptr<HeldPlace>& held) {
  if (const std::optional<PassOver> why = WhyNotLoadOrStart(file, held)) return LogResult::PassedOver(*why);
  return std::nullopt;
}

}  // namespace

std::optional<ComponentFileEntry> ParseComponentFileEntry(TextView entry) {
  if (entry.empty()) return std::nullopt;
  return ComponentFileEntry{Text(entry)};
}

void RemoveFontFile(const Text& entry) {
  const std::optional<ComponentFileEntry> font = ParseComponentFileEntry(entry);
  // Only the system's font table changes; the file itself belongs to the
  // Files list.
  if (FileOfEntryExists(font)) {
    std::unique_ptr<HeldPlace> held;
    if (std::optional<LogResult> refused = RefusedLoad(font->Path, held)) {
      LogFileAction(u"unload font", font->Path, *refused);
      return;
    }
    LogFileAction(u"unload font", font->Path,
                  Sys().UnloadFontFile(LongPath(font->Path)) ? LogResult::Removed()
                                                             : LogResult::NotThere(u"not in the font table"));
  } else if (font) {
    LogFileAction(u"unload font", font->Path, LogResult::NotThere());
  }
  Sys().ProcessMessages();
}

void UnregisterActiveX(const Text& entry) {
  const std::optional<ComponentFileEntry> server = ParseComponentFileEntry(entry);
  if (FileOfEntryExists(server)) {
    std::unique_ptr<HeldPlace> held;
    if (std::optional<LogResult> refused = RefusedLoad(server->Path, held)) {
      LogFileAction(u"unregister ActiveX server", server->Path, *refused);
      return;
    }
    LogFileAction(u"unregister ActiveX server", server->Path,
                  RunRegistrationProgram(SpecialFolderPath(kSystemFolder) + u"\\regsvr32.exe",
                                         u"/s /u \"" + server->Path + u"\""));
  } else if (server) {
    LogFileAction(u"unregister ActiveX server", server->Path, LogResult::NotThere());
  }
  Sys().ProcessMessages();
}

void UnregisterAssembly(const Text& entry) {
  // Read for each entry; an empty or missing tool starts nothing.
  const Text tool = ReadText(GeneralSetting::RegAsmExe);
  const std::optional<ComponentFileEntry> assembly = ParseComponentFileEntry(entry);
  const bool exists = FileOfEntryExists(assembly);
  if (exists && Sys().FileExists(LongPath(tool))) {
    std::unique_ptr<HeldPlace> held_assembly;
    std::unique_ptr<HeldPlace> held_tool;
    std::optional<LogResult> refused = RefusedLoad(assembly->Path, held_assembly);
    if (!refused) refused = RefusedLoad(tool, held_tool);
    if (refused) {
      LogFileAction(u"unregister assembly", assembly->Path, *refused);
      return;
    }
    LogFileAction(u"unregister assembly", assembly->Path,
                  RunRegistrationProgram(tool, u"\"" + assembly->Path + u"\" /s /u"));
  } else if (assembly) {
    LogFileAction(u"unregister assembly", assembly->Path,
                  !exists        ? LogResult::NotThere()
                  : tool.empty() ? LogResult::PassedOver(PassOver{FindingCode::AssemblyWithoutTool, {}})
                                 : LogResult::NotThere(u"the registration tool " + tool));
  }
  Sys().ProcessMessages();
}

void UnregisterTypeLibrary(const Text& entry) {
  const std::optional<ComponentFileEntry> library = ParseComponentFileEntry(entry);
  if (!FileOfEntryExists(library)) {
    if (library) LogFileAction(u"unregister type library", library->Path, LogResult::NotThere());
    return;
  }
  std::unique_ptr<HeldPlace> held;
  if (std::optional<LogResult> refused = RefusedLoad(library->Path, held)) {
    LogFileAction(u"unregister type library", library->Path, *refused);
    return;
  }
  try {
    // The library is unregistered under the identity and version the file
    // itself declares, whatever the entry's file is called.
    const std::optional<TypeLibraryIdentity> identity =
        Sys().ReadTypeLibraryAttributes(LongPath(library->Path));
    LogFileAction(u"unregister type library", library->Path,
                  !identity ? LogResult::Failed(u"the file holds no type library")
                  : Sys().UnregisterTypeLibrary(*identity)
                      ? LogResult::Removed()
                      : LogResult::NotThere(u"not registered, or the system refused"));
  } catch (const std::exception&) {
    // Passed over, like every failure of a removal step.
  }
}
