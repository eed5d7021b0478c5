#include "system/read_only_platform.h"

#include <cstdlib>

void ReadOnlyPlatform::NoteRefused(TextView operation, TextView argument) {
  refused.push_back(argument.empty() ? Text(operation) : Text(operation) + u" " + Text(argument));
}

// --- Processes ---------------------------------------------------------------

std::vector<Text> ReadOnlyPlatform::CommandLineArguments() { return machine_.CommandLineArguments(); }
Text ReadOnlyPlatform::ModulePath() { return machine_.ModulePath(); }
int32_t ReadOnlyPlatform::CurrentProcessId() { return machine_.CurrentProcessId(); }
void ReadOnlyPlatform::EndProcess(uint32_t code) {
  machine_.EndProcess(code);
  std::abort();  // a platform whose EndProcess returns is broken
}
std::optional<std::vector<ProcessEntry>> ReadOnlyPlatform::ListProcesses() {
  return machine_.ListProcesses();
}
std::optional<Text> ReadOnlyPlatform::ProcessImagePath(int32_t process_id) {
  return machine_.ProcessImagePath(process_id);
}

// --- Files and folders -------------------------------------------------------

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
std::optional<FileIdentity> ReadOnlyPlatform::FileIdentityOf(const Text& path) {
  return machine_.FileIdentityOf(path);
}
std::optional<PlaceInfo> ReadOnlyPlatform::InspectPlace(const Text& path) {
  return machine_.InspectPlace(path);
}
std::optional<uint32_t> ReadOnlyPlatform::RightsOfOthers(const Text& path) {
  return machine_.RightsOfOthers(path);
}
PlaceOutcome ReadOnlyPlatform::ReadPlace(const Text& path, const Text& expected, std::string& bytes) {
  return machine_.ReadPlace(path, expected, bytes);
}
std::unique_ptr<HeldPlace> ReadOnlyPlatform::HoldFile(const Text& path, const Text& expected,
                                                      PlaceOutcome& outcome) {
  return machine_.HoldFile(path, expected, outcome);
}
Text ReadOnlyPlatform::CurrentFolder() { return machine_.CurrentFolder(); }

// --- Windows' own folders ----------------------------------------------------

Text ReadOnlyPlatform::TempPath() { return machine_.TempPath(); }
Text ReadOnlyPlatform::SystemDirectory() { return machine_.SystemDirectory(); }
Text ReadOnlyPlatform::SystemWindowsDirectory() { return machine_.SystemWindowsDirectory(); }
std::optional<Text> ReadOnlyPlatform::ShellFolder(int csidl) { return machine_.ShellFolder(csidl); }
std::optional<Text> ReadOnlyPlatform::KnownFolderPath(const Guid& id) { return machine_.KnownFolderPath(id); }

// --- Registry ----------------------------------------------------------------

RegistryKey ReadOnlyPlatform::OpenRegistryKey(RegistryRoot root, const Text& path, uint32_t access) {
  return machine_.OpenRegistryKey(root, path, kKeyReadRights | (access & kKeyViewFlags));
}
void ReadOnlyPlatform::CloseRegistryKey(RegistryKey key) { machine_.CloseRegistryKey(key); }
std::optional<std::vector<Text>> ReadOnlyPlatform::RegistrySubkeyNames(RegistryKey key) {
  return machine_.RegistrySubkeyNames(key);
}
std::optional<Text> ReadOnlyPlatform::RegistryKeyName(RegistryKey key) {
  return machine_.RegistryKeyName(key);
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

// --- User interface ----------------------------------------------------------

Text ReadOnlyPlatform::ApplicationTitle() { return machine_.ApplicationTitle(); }
Text ReadOnlyPlatform::Caption() { return machine_.Caption(); }
int ReadOnlyPlatform::ScreenWidth() { return machine_.ScreenWidth(); }
bool ReadOnlyPlatform::Terminating() { return machine_.Terminating(); }

// --- Components --------------------------------------------------------------

std::optional<TypeLibraryIdentity> ReadOnlyPlatform::ReadTypeLibraryAttributes(const Text& path) {
  return machine_.ReadTypeLibraryAttributes(path);
}

// --- The log -----------------------------------------------------------------

LocalTime ReadOnlyPlatform::Now() { return machine_.Now(); }
SystemError ReadOnlyPlatform::LastError() { return machine_.LastError(); }

// --- Rights ------------------------------------------------------------------

bool ReadOnlyPlatform::IsNtPlatform() { return machine_.IsNtPlatform(); }
uint32_t ReadOnlyPlatform::WindowsMajorVersion() { return machine_.WindowsMajorVersion(); }
bool ReadOnlyPlatform::FindTokenMembershipCheck() { return machine_.FindTokenMembershipCheck(); }
std::optional<bool> ReadOnlyPlatform::TokenHasMembership(const Sid& group) {
  return machine_.TokenHasMembership(group);
}
std::optional<std::vector<TokenGroup>> ReadOnlyPlatform::ReadTokenGroups() {
  return machine_.ReadTokenGroups();
}
bool ReadOnlyPlatform::IsElevatedOrSystem() { return machine_.IsElevatedOrSystem(); }
std::optional<uint64_t> ReadOnlyPlatform::RandomNumber() { return machine_.RandomNumber(); }

// --- Bitness -----------------------------------------------------------------

bool ReadOnlyPlatform::Is64BitProcess() { return machine_.Is64BitProcess(); }
std::optional<bool> ReadOnlyPlatform::QueryWow64() { return machine_.QueryWow64(); }
bool ReadOnlyPlatform::FindRedirectionFunctions() { return machine_.FindRedirectionFunctions(); }

// --- Text encoding -----------------------------------------------------------

uint32_t ReadOnlyPlatform::AnsiCodePage() { return machine_.AnsiCodePage(); }
uint32_t ReadOnlyPlatform::OemCodePage() { return machine_.OemCodePage(); }
Text ReadOnlyPlatform::Decode(const std::string& bytes, uint32_t code_page) {
  return machine_.Decode(bytes, code_page);
}
std::string ReadOnlyPlatform::Encode(const Text& text, uint32_t code_page) {
  return machine_.Encode(text, code_page);
}
Text ReadOnlyPlatform::SystemUpper(const Text& text) { return machine_.SystemUpper(text); }
