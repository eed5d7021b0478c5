#include "removal/component_unregistration.h"

#include <exception>

#include "app/run_state.h"
#include "system/paths.h"
#include "system/platform.h"
#include "system/process_runner.h"

namespace {

// The registration programs show no window of their own with "/s"; they
// are started like any program and waited for, so that only one runs at a
// time. Their exit code lands in ExitCodeText and is not looked at.
void RunRegistrationProgram(const Text& program, const Text& parameters) {
  RunProcess(program, parameters, kShowNormal, /*wait=*/true, /*elevated=*/false);
}

bool FileOfEntryExists(const std::optional<ComponentFileEntry>& file) {
  return file && Sys().FileExists(LongPath(file->Path));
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
  if (FileOfEntryExists(font)) Sys().UnloadFontFile(LongPath(font->Path));
  Sys().ProcessMessages();
}

void UnregisterActiveX(const Text& entry) {
  const std::optional<ComponentFileEntry> server = ParseComponentFileEntry(entry);
  if (FileOfEntryExists(server))
    RunRegistrationProgram(SpecialFolderPath(kSystemFolder) + u"\\regsvr32.exe",
                           u"/s /u \"" + server->Path + u"\"");
  Sys().ProcessMessages();
}

void UnregisterAssembly(const Text& entry) {
  // Read for each entry; an empty or missing tool starts nothing.
  const Text tool = Config().ReadString(u"General", u"RegAsmExe", u"");
  const std::optional<ComponentFileEntry> assembly = ParseComponentFileEntry(entry);
  if (FileOfEntryExists(assembly) && Sys().FileExists(LongPath(tool)))
    RunRegistrationProgram(tool, u"\"" + assembly->Path + u"\" /s /u");
  Sys().ProcessMessages();
}

void UnregisterTypeLibrary(const Text& entry) {
  const std::optional<ComponentFileEntry> library = ParseComponentFileEntry(entry);
  if (!FileOfEntryExists(library)) return;
  try {
    // The library is unregistered under the identity and version the file
    // itself declares, whatever the entry's file is called.
    const std::optional<TypeLibraryIdentity> identity =
        Sys().ReadTypeLibraryAttributes(LongPath(library->Path));
    if (identity) Sys().UnregisterTypeLibrary(*identity);
  } catch (const std::exception&) {
    // Passed over, like every failure of a removal step.
  }
}
