#include "system/refusing_platform.h"

#include <cstdlib>

void RefusingPlatform::NoteRefused(TextView, TextView) {}

// --- Processes ---------------------------------------------------------------

std::vector<Text> RefusingPlatform::CommandLineArguments() { return {}; }
Text RefusingPlatform::ModulePath() { return {}; }
int32_t RefusingPlatform::CurrentProcessId() { return 0; }
void RefusingPlatform::EndProcess(uint32_t code) { std::exit(int(code)); }
bool RefusingPlatform::ShellStart(const Text& file, const Text&, uint16_t, bool, bool,
                                  ProcessHandle& process) {
  NoteRefused(u"ShellStart", file);
  process = 0;
  return false;
}
void RefusingPlatform::ShellOpen(const Text& file, const Text&, const Text&, uint16_t) {
  NoteRefused(u"ShellOpen", file);
}
WaitResult RefusingPlatform::WaitForProcessOrSentMessage(ProcessHandle) { return WaitResult::Failed; }
void RefusingPlatform::HandleSentMessages() {}
WaitResult RefusingPlatform::WaitForProcessOrMessage(ProcessHandle) { return WaitResult::Failed; }
std::optional<uint32_t> RefusingPlatform::ProcessExitCode(ProcessHandle) { return std::nullopt; }
void RefusingPlatform::CloseProcess(ProcessHandle) {}
std::optional<std::vector<ProcessEntry>> RefusingPlatform::ListProcesses() { return std::nullopt; }
std::optional<std::vector<FileHolder>> RefusingPlatform::FileHolders(const Text&) { return std::nullopt; }
std::optional<Text> RefusingPlatform::ProcessImagePath(int32_t) { return std::nullopt; }
bool RefusingPlatform::EndProcessById(int32_t process_id, uint32_t) {
  NoteRefused(u"EndProcessById", DecimalText(process_id));
  return false;
}
// Even a look holds the lock for a moment, in which another run would find
// it held: a platform that only looks takes none.
LockOutcome RefusingPlatform::TakeNamedLock(const Text& name, LockKeeping) {
  NoteRefused(u"TakeNamedLock", name);
  return LockOutcome::Refused;
}
bool RefusingPlatform::MakeNamedEvent(const Text& name) {
  NoteRefused(u"MakeNamedEvent", name);
  return false;
}
std::optional<bool> RefusingPlatform::NamedEventIsSet(const Text&) { return std::nullopt; }
bool RefusingPlatform::SetNamedEvent(const Text& name) {
  NoteRefused(u"SetNamedEvent", name);
  return false;
}

// --- Files and folders -------------------------------------------------------

bool RefusingPlatform::FileExists(const Text&) { return false; }
bool RefusingPlatform::FolderExists(const Text&) { return false; }
std::optional<std::string> RefusingPlatform::ReadWholeFile(const Text&) { return std::nullopt; }
bool RefusingPlatform::RemoveFile(const Text& path) {
  NoteRefused(u"RemoveFile", path);
  return false;
}
std::optional<uint32_t> RefusingPlatform::ReadAttributes(const Text&) { return std::nullopt; }
bool RefusingPlatform::RenameFile(const Text& path, const Text&) {
  NoteRefused(u"RenameFile", path);
  return false;
}
bool RefusingPlatform::WriteAttributes(const Text& path, uint32_t) {
  NoteRefused(u"WriteAttributes", path);
  return false;
}
bool RefusingPlatform::RemoveFolder(const Text& path) {
  NoteRefused(u"RemoveFolder", path);
  return false;
}
std::optional<std::vector<FolderEntry>> RefusingPlatform::ListFolder(const Text&) { return std::nullopt; }
std::optional<Text> RefusingPlatform::ShortPathName(const Text&) { return std::nullopt; }
std::optional<Text> RefusingPlatform::FinalPath(const Text&) { return std::nullopt; }
std::optional<FileIdentity> RefusingPlatform::FileIdentityOf(const Text&) { return std::nullopt; }
bool RefusingPlatform::DeleteAtNextRestart(const Text& path) {
  NoteRefused(u"DeleteAtNextRestart", path);
  return false;
}
std::optional<PlaceInfo> RefusingPlatform::InspectPlace(const Text&) { return std::nullopt; }
std::optional<uint32_t> RefusingPlatform::RightsOfOthers(const Text&) { return std::nullopt; }
PlaceOutcome RefusingPlatform::RemovePlace(const Text& path, const Text&) {
  NoteRefused(u"RemovePlace", path);
  return PlaceOutcome::Failed;
}
PlaceOutcome RefusingPlatform::ReadPlace(const Text&, const Text&, std::string&) {
  return PlaceOutcome::Failed;
}
PlaceOutcome RefusingPlatform::RewritePlace(const Text& path, const Text&, const std::string&) {
  NoteRefused(u"RewritePlace", path);
  return PlaceOutcome::Failed;
}
// A refusing platform holds nothing, so none of its own is ever handed in.
std::unique_ptr<HeldPlace> RefusingPlatform::HoldFolder(const Text& path, const Text&, bool,
                                                        PlaceOutcome& outcome) {
  NoteRefused(u"HoldFolder", path);
  outcome = PlaceOutcome::Failed;
  return nullptr;
}
std::unique_ptr<HeldPlace> RefusingPlatform::HoldFolderIn(HeldPlace&, const Text& name,
                                                          PlaceOutcome& outcome) {
  NoteRefused(u"HoldFolderIn", name);
  outcome = PlaceOutcome::Failed;
  return nullptr;
}
std::optional<std::vector<FolderEntry>> RefusingPlatform::ListHeldFolder(HeldPlace&) { return std::nullopt; }
PlaceOutcome RefusingPlatform::RemoveInHeldFolder(HeldPlace&, const Text& name, bool) {
  NoteRefused(u"RemoveInHeldFolder", name);
  return PlaceOutcome::Failed;
}
PlaceOutcome RefusingPlatform::RenameInHeldFolder(HeldPlace&, const Text& name, const Text&) {
  NoteRefused(u"RenameInHeldFolder", name);
  return PlaceOutcome::Failed;
}
PlaceOutcome RefusingPlatform::RemoveHeldFolder(HeldPlace&) {
  NoteRefused(u"RemoveHeldFolder", u"");
  return PlaceOutcome::Failed;
}
std::unique_ptr<HeldPlace> RefusingPlatform::HoldFile(const Text&, const Text&, PlaceOutcome& outcome) {
  outcome = PlaceOutcome::Failed;
  return nullptr;
}
Text RefusingPlatform::CurrentFolder() { return {}; }
bool RefusingPlatform::SetCurrentFolder(const Text& path) {
  NoteRefused(u"SetCurrentFolder", path);
  return false;
}

// --- Windows' own folders ----------------------------------------------------

Text RefusingPlatform::TempPath() { return {}; }
Text RefusingPlatform::SystemDirectory() { return {}; }
Text RefusingPlatform::SystemWindowsDirectory() { return {}; }
std::optional<Text> RefusingPlatform::ShellFolder(int) { return std::nullopt; }
std::optional<Text> RefusingPlatform::KnownFolderPath(const Guid&) { return std::nullopt; }

// --- Registry ----------------------------------------------------------------

RegistryKey RefusingPlatform::OpenRegistryKey(RegistryRoot, const Text&, uint32_t) { return 0; }
RegistryKey RefusingPlatform::CreateRegistryKey(RegistryRoot, const Text& path, uint32_t) {
  NoteRefused(u"CreateRegistryKey", path);
  return 0;
}
void RefusingPlatform::CloseRegistryKey(RegistryKey) {}
bool RefusingPlatform::RemoveRegistryKey(RegistryRoot, const Text& path, uint32_t) {
  NoteRefused(u"RemoveRegistryKey", path);
  return false;
}
std::optional<std::vector<Text>> RefusingPlatform::RegistrySubkeyNames(RegistryKey) { return std::nullopt; }
std::optional<Text> RefusingPlatform::RegistryKeyName(RegistryKey) { return std::nullopt; }
std::optional<std::vector<Text>> RefusingPlatform::RegistryValueNames(RegistryKey) { return std::nullopt; }
bool RefusingPlatform::RegistryValueExists(RegistryKey, const Text&) { return false; }
std::optional<RegistryValue> RefusingPlatform::ReadRegistryValue(RegistryKey, const Text&) {
  return std::nullopt;
}
bool RefusingPlatform::WriteRegistryValue(RegistryKey, const Text& name, const RegistryValue&) {
  NoteRefused(u"WriteRegistryValue", name);
  return false;
}
bool RefusingPlatform::RemoveRegistryValue(RegistryKey, const Text& name) {
  NoteRefused(u"RemoveRegistryValue", name);
  return false;
}

// --- User interface ----------------------------------------------------------

int RefusingPlatform::ShowMessageBox(BoxOwner, const Text& text, const Text&, uint32_t) {
  NoteRefused(u"ShowMessageBox", text);
  return 0;
}
void RefusingPlatform::SetApplicationTitle(const Text& title) { NoteRefused(u"SetApplicationTitle", title); }
Text RefusingPlatform::ApplicationTitle() { return {}; }
void RefusingPlatform::CreateMainWindow() { NoteRefused(u"CreateMainWindow", u""); }
void RefusingPlatform::SetCaption(const Text& caption) { NoteRefused(u"SetCaption", caption); }
Text RefusingPlatform::Caption() { return {}; }
int RefusingPlatform::ScreenWidth() { return 0; }
void RefusingPlatform::PlaceWindow(int, int) { NoteRefused(u"PlaceWindow", u""); }
void RefusingPlatform::HideMainWindow() { NoteRefused(u"HideMainWindow", u""); }
void RefusingPlatform::RunMessageLoop(bool, const std::function<void()>&) {
  NoteRefused(u"RunMessageLoop", u"");
}
void RefusingPlatform::CloseMainWindow() { NoteRefused(u"CloseMainWindow", u""); }
void RefusingPlatform::ProcessMessages() {}
bool RefusingPlatform::Terminating() { return false; }
void RefusingPlatform::SetProgress(int position) { NoteRefused(u"SetProgress", DecimalText(position)); }
void RefusingPlatform::BroadcastFontChange() { NoteRefused(u"BroadcastFontChange", u""); }
void RefusingPlatform::BroadcastSettingChange(const Text& area, uint32_t) {
  NoteRefused(u"BroadcastSettingChange", area);
}
void RefusingPlatform::NotifyAssociationsChanged() { NoteRefused(u"NotifyAssociationsChanged", u""); }

// --- Components --------------------------------------------------------------

int RefusingPlatform::LoadFontFile(const Text& path) {
  NoteRefused(u"LoadFontFile", path);
  return 0;
}
bool RefusingPlatform::UnloadFontFile(const Text& path) {
  NoteRefused(u"UnloadFontFile", path);
  return false;
}
std::optional<TypeLibraryIdentity> RefusingPlatform::ReadTypeLibraryAttributes(const Text&) {
  return std::nullopt;
}
bool RefusingPlatform::UnregisterTypeLibrary(const TypeLibraryIdentity&) {
  NoteRefused(u"UnregisterTypeLibrary", u"");
  return false;
}
bool RefusingPlatform::WriteWholeFile(const Text& path, const std::string&) {
  NoteRefused(u"WriteWholeFile", path);
  return false;
}
bool RefusingPlatform::ReplaceFileContent(const Text& path, const Text&, const std::string&) {
  NoteRefused(u"ReplaceFileContent", path);
  return false;
}

// --- The script and the log --------------------------------------------------

bool RefusingPlatform::CreateNewFile(const Text& path, const std::string&) {
  NoteRefused(u"CreateNewFile", path);
  return false;
}
LocalTime RefusingPlatform::Now() { return {}; }
SystemError RefusingPlatform::LastError() { return {}; }
bool RefusingPlatform::CreateNewFolder(const Text& path) {
  NoteRefused(u"CreateNewFolder", path);
  return false;
}
AppendOutcome RefusingPlatform::AppendToFile(
    const Text& path, const std::optional<Text>&, size_t,
    const std::function<std::optional<std::string>(const AppendTarget&)>&) {
  NoteRefused(u"AppendToFile", path);
  return AppendOutcome::Failed;
}

// --- Rights ------------------------------------------------------------------

bool RefusingPlatform::IsNtPlatform() { return false; }
uint32_t RefusingPlatform::WindowsMajorVersion() { return 0; }
bool RefusingPlatform::FindTokenMembershipCheck() { return false; }
std::optional<bool> RefusingPlatform::TokenHasMembership(const Sid&) { return std::nullopt; }
std::optional<std::vector<TokenGroup>> RefusingPlatform::ReadTokenGroups() { return std::nullopt; }
bool RefusingPlatform::IsElevatedOrSystem() { return false; }
std::optional<uint64_t> RefusingPlatform::RandomNumber() { return std::nullopt; }
bool RefusingPlatform::CreateProtectedFolder(const Text& path) {
  NoteRefused(u"CreateProtectedFolder", path);
  return false;
}
bool RefusingPlatform::EnforceRedirectionTrust() {
  NoteRefused(u"EnforceRedirectionTrust", u"");
  return false;
}
bool RefusingPlatform::RequestRestart() {
  NoteRefused(u"RequestRestart", u"");
  return false;
}
bool RefusingPlatform::EnableShutdownPrivilege() {
  NoteRefused(u"EnableShutdownPrivilege", u"");
  return false;
}

// --- Bitness -----------------------------------------------------------------

bool RefusingPlatform::Is64BitProcess() { return false; }
std::optional<bool> RefusingPlatform::QueryWow64() { return std::nullopt; }
bool RefusingPlatform::FindRedirectionFunctions() { return false; }
bool RefusingPlatform::DisableFsRedirection(uint64_t&) {
  NoteRefused(u"DisableFsRedirection", u"");
  return false;
}
bool RefusingPlatform::RevertFsRedirection(uint64_t) {
  NoteRefused(u"RevertFsRedirection", u"");
  return false;
}

// --- Text encoding -----------------------------------------------------------

uint32_t RefusingPlatform::AnsiCodePage() { return 0; }
uint32_t RefusingPlatform::OemCodePage() { return 0; }
Text RefusingPlatform::Decode(const std::string&, uint32_t) { return {}; }
std::string RefusingPlatform::Encode(const Text&, uint32_t) { return {}; }
Text RefusingPlatform::SystemUpper(const Text&) { return {}; }
