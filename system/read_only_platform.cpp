#include "system/read_only_platform.h"

#include <cstdlib>

void ReadOnlyPlatform::Refuse(TextView operation, TextView argument) {
  refused.push_back(argument.empty() ? Text(operation) : Text(operation) + u" " + Text(argument));
}

// --- Process ---------------------------------------------------------------

std::vector<Text> ReadOnlyPlatform::CommandLineArguments() { return machine_.CommandLineArguments(); }
Text ReadOnlyPlatform::ModulePath() { return machine_.ModulePath(); }
int32_t ReadOnlyPlatform::CurrentProcessId() { return machine_.CurrentProcessId(); }
void ReadOnlyPlatform::EndProcess(uint32_t code) {
  machine_.EndProcess(code);
  std::abort();  // a platform whose EndProcess returns is broken
}

// --- Files -----------------------------------------------------------------

bool ReadOnlyPlatform::FileExists(const Text& path) { return machine_.FileExists(path); }
bool ReadOnlyPlatform::FolderExists(const Text& path) { return machine_.FolderExists(path); }
std::optional<std::string> ReadOnlyPlatform::ReadWholeFile(const Text& path) {
  return machine_.ReadWholeFile(path);
}
std::optional<uint32_t> ReadOnlyPlatform::ReadAttributes(const Text& path) {
  return machine_.ReadAttributes(path);
}
std::optional<std::vector<FolderEntry>> ReadOnlyPlatform::ListFolder(const Text& pattern) {
  return machine_.ListFolder(pattern);
}
std::optional<Text> ReadOnlyPlatform::ShortPathName(const Text& path) { return machine_.ShortPathName(path); }
std::optional<Text> ReadOnlyPlatform::FinalPath(const Text& path) { return machine_.FinalPath(path); }
Text ReadOnlyPlatform::CurrentFolder() { return machine_.CurrentFolder(); }

bool ReadOnlyPlatform::RemoveFile(const Text& path) {
  Refuse(u"RemoveFile", path);
  return false;
}
bool ReadOnlyPlatform::WriteAttributes(const Text& path, uint32_t) {
  Refuse(u"WriteAttributes", path);
  return false;
}
bool ReadOnlyPlatform::RemoveFolder(const Text& path) {
  Refuse(u"RemoveFolder", path);
  return false;
}

// --- Programs --------------------------------------------------------------

bool ReadOnlyPlatform::ShellStart(const Text& file, const Text&, uint16_t, bool, bool,
                                  ProcessHandle& process) {
  Refuse(u"ShellStart", file);
  process = 0;
  return false;
}
WaitResult ReadOnlyPlatform::WaitForProcessOrSentMessage(ProcessHandle) { return WaitResult::Failed; }
void ReadOnlyPlatform::HandleSentMessages() {}
WaitResult ReadOnlyPlatform::WaitForProcessOrMessage(ProcessHandle) { return WaitResult::Failed; }
std::optional<uint32_t> ReadOnlyPlatform::ProcessExitCode(ProcessHandle) { return std::nullopt; }
void ReadOnlyPlatform::CloseProcess(ProcessHandle) {}
std::optional<std::vector<ProcessEntry>> ReadOnlyPlatform::ListProcesses() {
  return machine_.ListProcesses();
}
bool ReadOnlyPlatform::EndProcessById(int32_t process_id, uint32_t) {
  Refuse(u"EndProcessById", DecimalText(process_id));
  return false;
}

// --- Text encoding ---------------------------------------------------------

uint32_t ReadOnlyPlatform::AnsiCodePage() { return machine_.AnsiCodePage(); }
uint32_t ReadOnlyPlatform::OemCodePage() { return machine_.OemCodePage(); }
Text ReadOnlyPlatform::Decode(const std::string& bytes, uint32_t code_page) {
  return machine_.Decode(bytes, code_page);
}
std::string ReadOnlyPlatform::Encode(const Text& text, uint32_t code_page) {
  return machine_.Encode(text, code_page);
}
Text ReadOnlyPlatform::SystemUpper(const Text& text) { return machine_.SystemUpper(text); }

// --- Folders and bitness ---------------------------------------------------

Text ReadOnlyPlatform::TempPath() { return machine_.TempPath(); }
Text ReadOnlyPlatform::SystemDirectory() { return machine_.SystemDirectory(); }
std::optional<Text> ReadOnlyPlatform::ShellFolder(int csidl) { return machine_.ShellFolder(csidl); }
std::optional<Text> ReadOnlyPlatform::KnownFolderPath(const Guid& id) { return machine_.KnownFolderPath(id); }
bool ReadOnlyPlatform::Is64BitProcess() { return machine_.Is64BitProcess(); }
std::optional<bool> ReadOnlyPlatform::QueryWow64() { return machine_.QueryWow64(); }
bool ReadOnlyPlatform::FindRedirectionFunctions() { return machine_.FindRedirectionFunctions(); }
bool ReadOnlyPlatform::DisableFsRedirection(uint64_t&) {
  Refuse(u"DisableFsRedirection");
  return false;
}
bool ReadOnlyPlatform::RevertFsRedirection(uint64_t) {
  Refuse(u"RevertFsRedirection");
  return false;
}

// --- User interface --------------------------------------------------------

int ReadOnlyPlatform::ShowMessageBox(BoxOwner, const Text& text, const Text&, uint32_t) {
  Refuse(u"ShowMessageBox", text);
  return 0;
}
void ReadOnlyPlatform::SetApplicationTitle(const Text& title) { Refuse(u"SetApplicationTitle", title); }
Text ReadOnlyPlatform::ApplicationTitle() { return machine_.ApplicationTitle(); }
void ReadOnlyPlatform::CreateMainWindow() { Refuse(u"CreateMainWindow"); }
void ReadOnlyPlatform::SetCaption(const Text& caption) { Refuse(u"SetCaption", caption); }
Text ReadOnlyPlatform::Caption() { return machine_.Caption(); }
int ReadOnlyPlatform::ScreenWidth() { return machine_.ScreenWidth(); }
void ReadOnlyPlatform::PlaceWindow(int, int) { Refuse(u"PlaceWindow"); }
void ReadOnlyPlatform::HideMainWindow() { Refuse(u"HideMainWindow"); }
void ReadOnlyPlatform::RunMessageLoop(bool, const std::function<void()>&) { Refuse(u"RunMessageLoop"); }
void ReadOnlyPlatform::CloseMainWindow() { Refuse(u"CloseMainWindow"); }
void ReadOnlyPlatform::ProcessMessages() {}
bool ReadOnlyPlatform::Terminating() { return machine_.Terminating(); }
void ReadOnlyPlatform::SetProgress(int position) { Refuse(u"SetProgress", DecimalText(position)); }
void ReadOnlyPlatform::BroadcastFontChange() { Refuse(u"BroadcastFontChange"); }
void ReadOnlyPlatform::BroadcastSettingChange(const Text& area, uint32_t) {
  Refuse(u"BroadcastSettingChange", area);
}

// --- Commands and rights ---------------------------------------------------

void ReadOnlyPlatform::ShellOpen(const Text& file, const Text&, const Text&, uint16_t) {
  Refuse(u"ShellOpen", file);
}
bool ReadOnlyPlatform::SetCurrentFolder(const Text& path) {
  Refuse(u"SetCurrentFolder", path);
  return false;
}
void ReadOnlyPlatform::NotifyAssociationsChanged() { Refuse(u"NotifyAssociationsChanged"); }
int ReadOnlyPlatform::LoadFontFile(const Text& path) {
  Refuse(u"LoadFontFile", path);
  return 0;
}
bool ReadOnlyPlatform::IsNtPlatform() { return machine_.IsNtPlatform(); }
uint32_t ReadOnlyPlatform::WindowsMajorVersion() { return machine_.WindowsMajorVersion(); }
bool ReadOnlyPlatform::FindTokenMembershipCheck() { return machine_.FindTokenMembershipCheck(); }
std::optional<bool> ReadOnlyPlatform::TokenHasMembership(const Sid& group) {
  return machine_.TokenHasMembership(group);
}
std::optional<std::vector<TokenGroup>> ReadOnlyPlatform::ReadTokenGroups() {
  return machine_.ReadTokenGroups();
}

// --- Elevated runs -----------------------------------------------------------

bool ReadOnlyPlatform::IsElevatedOrSystem() { return machine_.IsElevatedOrSystem(); }
Text ReadOnlyPlatform::SystemWindowsDirectory() { return machine_.SystemWindowsDirectory(); }
std::optional<uint64_t> ReadOnlyPlatform::RandomNumber() { return machine_.RandomNumber(); }
bool ReadOnlyPlatform::CreateProtectedFolder(const Text& path) {
  Refuse(u"CreateProtectedFolder", path);
  return false;
}
bool ReadOnlyPlatform::CreateNewFile(const Text& path, const std::string&) {
  Refuse(u"CreateNewFile", path);
  return false;
}
bool ReadOnlyPlatform::EnforceRedirectionTrust() {
  Refuse(u"EnforceRedirectionTrust");
  return false;
}

// --- Restart -----------------------------------------------------------------

bool ReadOnlyPlatform::RequestRestart() {
  Refuse(u"RequestRestart");
  return false;
}
bool ReadOnlyPlatform::EnableShutdownPrivilege() {
  Refuse(u"EnableShutdownPrivilege");
  return false;
}

// --- Components ----------------------------------------------------------------

bool ReadOnlyPlatform::UnloadFontFile(const Text& path) {
  Refuse(u"UnloadFontFile", path);
  return false;
}
std::optional<TypeLibraryIdentity> ReadOnlyPlatform::ReadTypeLibraryAttributes(const Text& path) {
  return machine_.ReadTypeLibraryAttributes(path);
}
bool ReadOnlyPlatform::UnregisterTypeLibrary(const TypeLibraryIdentity&) {
  Refuse(u"UnregisterTypeLibrary");
  return false;
}
bool ReadOnlyPlatform::WriteWholeFile(const Text& path, const std::string&) {
  Refuse(u"WriteWholeFile", path);
  return false;
}

bool ReadOnlyPlatform::ReplaceFileContent(const Text& path, const Text&, const std::string&) {
  Refuse(u"ReplaceFileContent", path);
  return false;
}

// --- Registry --------------------------------------------------------------------

RegistryKey ReadOnlyPlatform::OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) {
  return machine_.OpenRegistryKey(root, path, kKeyReadRights | (access & kKeyViewFlags));
}
RegistryKey ReadOnlyPlatform::CreateRegistryKey(RegistryRoot, const Text& path, uint32_t) {
  Refuse(u"CreateRegistryKey", path);
  return 0;
}
void ReadOnlyPlatform::CloseRegistryKey(RegistryKey key) { machine_.CloseRegistryKey(key); }
bool ReadOnlyPlatform::RemoveRegistryKey(RegistryRoot, const Text& path, uint32_t) {
  Refuse(u"RemoveRegistryKey", path);
  return false;
}
std::optional<std::vector<Text>> ReadOnlyPlatform::RegistrySubkeyNames(RegistryKey key) {
  return machine_.RegistrySubkeyNames(key);
}
std::optional<std::vector<Text>> ReadOnlyPlatform::RegistryValueNames(RegistryKey key) {
  return machine_.RegistryValueNames(key);
}
bool ReadOnlyPlatform::RegistryValueExists(RegistryKey key, const Text& name) {
  return machine_.RegistryValueExists(key, name);
}
std::optional<RegistryValue> ReadOnlyPlatform::ReadRegistryValue(RegistryKey key, const Text& name) {
  return machine_.ReadRegistryValue(key, name);
}
bool ReadOnlyPlatform::WriteRegistryValue(RegistryKey, const Text& name, const RegistryValue&) {
  Refuse(u"WriteRegistryValue", name);
  return false;
}
bool ReadOnlyPlatform::RemoveRegistryValue(RegistryKey, const Text& name) {
  Refuse(u"RemoveRegistryValue", name);
  return false;
}

// --- The run's log -----------------------------------------------------------

LocalTime ReadOnlyPlatform::Now() { return machine_.Now(); }
SystemError ReadOnlyPlatform::LastError() { return machine_.LastError(); }
bool ReadOnlyPlatform::AppendToFile(const Text& path, const std::string&) {
  Refuse(u"AppendToFile", path);
  return false;
}
