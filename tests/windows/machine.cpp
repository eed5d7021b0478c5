/*
 * Wraps Windows calls for paths, program files, the registry and processes so that tests work with
 * plain values. In the inspection methods a missing file, key or value comes back as nullopt,
 * false or an empty list, while set-up faults such as an unreadable program file throw
 * HarnessError. File inspection and deletion pass their paths through LongForm, and registry reads
 * go through OpenKey, which adds the requested view to the access rights. The paths of the
 * programs and the bitness read from the program file are worked out on first use and kept in
 * function-local statics, so the environment variables that name those files must be set before
 * the first call.
 */
#include "machine.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>

namespace e2e {

// The error code is read before anything else, because the text conversion and formatting below
// may make calls that replace it. For the same reason, callers should make no other Windows call
// between the failure and this one.
void FailWithLastError(std::wstring_view what) {
  const DWORD error = GetLastError();
  char code[32];
  std::snprintf(code, sizeof code, " (error %lu)", error);
  throw HarnessError(Utf8(what) + code);
}

// Converts in two passes: the first call has no buffer and returns the size needed, the second
// fills a string of that size. The length is passed explicitly, so no closing NUL is counted and
// the view need not end in one. Empty text returns early because the Windows call treats a length
// of 0 as an error.
std::string Narrow(std::wstring_view text, unsigned codePage) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                      nullptr);
  return result;
}

std::string Utf8(std::wstring_view text) { return Narrow(text, CP_UTF8); }

// The reverse of Utf8, with the same two passes; here the size counts UTF-16 units, so a character
// outside the basic plane takes two.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), result.data(), size);
  return result;
}

// --- Paths -----------------------------------------------------------------

std::wstring LongForm(const std::wstring& path) {
  // `C:\a` passes and becomes `\\?\C:\a`. A relative path, a network path such as `\\server\share`
  // and a path that already has the prefix fail the test for the colon and stay as they are.
  // Windows does not normalize prefixed paths, so `..` or `/` inside one would not be resolved.
  const bool driveAbsolute = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
  if (!driveAbsolute) return path;
  return L"\\\\?\\" + path;
}

// An empty folder gives the bare name, not a name with a leading backslash that would point to the
// root of the drive. A folder that already ends in a backslash, such as `C:\` or the temporary
// folder, gets no second one.
std::wstring JoinPath(const std::wstring& folder, std::wstring_view name) {
  if (folder.empty()) return std::wstring(name);
  if (folder.back() == L'\\') return folder + std::wstring(name);
  return folder + L"\\" + std::wstring(name);
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The backslash itself is dropped, so the parent of `C:\a` is `C:`, without the root's backslash.
std::wstring ParentOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Compares code units without regard to the user's language, so the result is the same on every
// locale. The lengths are passed, so neither view needs a closing NUL.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// The buffer holds the longest value Windows allows, 32767 characters and the NUL, so one call is
// enough. A variable that is set but empty gives length 0 and looks the same as a missing one.
std::wstring EnvironmentValue(const wchar_t* name) {
  std::wstring value(32768, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) return {};
  value.resize(length);
  return value;
}

namespace {

std::wstring OwnFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return ParentOf(path);
}

// Resolves a relative path against the current folder at the time of the call. The callers store
// the result, so a later change of the current folder does not alter it. If Windows cannot resolve
// the path, it comes back as given.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  return full;
}

// A path from the environment wins over the file next to the test program. Neither is checked for
// existence here, so a wrong path only shows when the file is used.
std::wstring FromEnvironmentOrNextToUs(const wchar_t* variable, const wchar_t* fileName) {
  const std::wstring given = EnvironmentValue(variable);
  return given.empty() ? JoinPath(OwnFolder(), fileName) : FullPath(given);
}

}  // namespace

std::wstring NextToTestProgram(const wchar_t* fileName) { return JoinPath(OwnFolder(), fileName); }

// The static is filled by the first call, and later changes to the variable have no effect. The
// returned reference stays valid until the program exits; the other path functions below work the
// same way.
const std::wstring& UninstallExePath() {
  static const std::wstring path = FromEnvironmentOrNextToUs(L"UNINSTALL_EXE", L"Uninstall.exe");
  return path;
}

// The test programs of the 32-bit build carry the suffix 32 (tests/windows/e2e.cmake).
constexpr bool kThis32Bit = sizeof(void*) == 4;

const std::wstring& HelperExePath() {
  static const std::wstring path =
      FromEnvironmentOrNextToUs(L"E2E_HELPER_EXE", kThis32Bit ? L"e2e_helper32.exe" : L"e2e_helper.exe");
  return path;
}

const std::wstring& UninstcheckExePath() {
  static const std::wstring path = FromEnvironmentOrNextToUs(L"UNINSTCHECK_EXE", L"uninstcheck.exe");
  return path;
}

const std::wstring& HookDllPath() {
  static const std::wstring path =
      FromEnvironmentOrNextToUs(L"E2E_HOOK_DLL", kThis32Bit ? L"e2e_hook32.dll" : L"e2e_hook.dll");
  return path;
}

const std::wstring& Hook32DllPath() {
  static const std::wstring path = FromEnvironmentOrNextToUs(L"E2E_HOOK32_DLL", L"e2e_hook32.dll");
  return path;
}

const std::wstring& HookHost32ExePath() {
  static const std::wstring path = FromEnvironmentOrNextToUs(L"E2E_HOOK_HOST32_EXE", L"e2e_hook_host32.exe");
  return path;
}

// Both paths are resolved by the first call, whichever one is asked for. Any value of `bits` other
// than 32 selects the 64-bit server.
const std::wstring& ComServerPath(int bits) {
  static const std::wstring path32 =
      FromEnvironmentOrNextToUs(L"E2E_COMSERVER32_DLL", L"e2e_comserver32.dll");
  static const std::wstring path64 = FromEnvironmentOrNextToUs(L"E2E_COMSERVER_DLL", L"e2e_comserver.dll");
  return bits == 32 ? path32 : path64;
}

const std::wstring& RunRoot() {
  // If the folder cannot be created, the exception leaves the static unset, and the next call runs
  // this whole block again.
  static const std::wstring root = [] {
    std::wstring temp(MAX_PATH + 1, L'\0');
    temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    // The long form of the temporary folder, so that the paths the program
    // reports about itself compare equal to the paths built here.
    std::wstring longTemp(32768, L'\0');
    const DWORD length = GetLongPathNameW(temp.c_str(), longTemp.data(), static_cast<DWORD>(longTemp.size()));
    // When the long form cannot be had, the path from GetTempPathW is used unchanged.
    if (length > 0 && length < longTemp.size()) {
      longTemp.resize(length);
      temp = longTemp;
    }
    // The process ID keeps test programs that run at the same time apart: process 1234 gets
    // `uninstall-e2e-1234`. IDs are reused, so a folder left by an earlier run is deleted first;
    // otherwise CreateDirectoryW would fail on it.
    const std::wstring folder = JoinPath(temp, L"uninstall-e2e-" + std::to_wstring(GetCurrentProcessId()));
    DeletePath(folder);
    if (!CreateDirectoryW(LongForm(folder).c_str(), nullptr)) FailWithLastError(L"create " + folder);
    return folder;
  }();
  return root;
}

// The path stays cached after the removal, and a later RunRoot returns it without creating the
// folder again, so this belongs after the last test.
void RemoveRunRoot() { DeletePath(RunRoot()); }

// Works from the leaves up, since Windows only removes empty folders. Results for the entries
// inside are not checked one by one: if one of them stays, RemoveDirectoryW fails on its folder,
// and that failure reaches the caller through each level above.
bool DeletePath(const std::wstring& path) {
  const std::wstring longPath = LongForm(path);
  const DWORD attributes = GetFileAttributesW(longPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // Windows refuses to delete files marked read-only, so the attribute has to go first; the other
  // attributes are kept.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(longPath.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(longPath.c_str()) != 0;
  // A folder link is removed as a link; its target is never entered.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    for (const std::wstring& name : Machine::FolderEntries(path)) DeletePath(JoinPath(path, name));
  }
  return RemoveDirectoryW(longPath.c_str()) != 0;
}

// --- Bitness ----------------------------------------------------------------

int ExecutableBits(const std::wstring& path) {
  // A file that cannot be read gives no bytes, and `word` then returns 0 for every offset.
  // Missing, truncated and foreign files therefore all end in the same "not a Windows program"
  // error, with no read past the end.
  const auto bytes = Machine::ReadBytes(path);
  // The DOS header names where the PE header starts; its machine field follows the signature.
  const auto word = [&](size_t at) -> uint32_t {
    if (!bytes || bytes->size() < at + 2) return 0;
    return static_cast<uint8_t>((*bytes)[at]) | static_cast<uint32_t>(static_cast<uint8_t>((*bytes)[at + 1]))
                                                    << 8;
  };
  // The offset is a 32-bit little-endian number put together from two words. Bytes F8 00 00 00 at
  // 0x3C give header 0xF8; the signature fills 0xF8 to 0xFB, and the machine field is read at
  // 0xFC.
  const size_t header = word(0x3C) | static_cast<size_t>(word(0x3E)) << 16;
  if (word(0) != 0x5A4D || word(header) != 0x4550 || word(header + 2) != 0)
    throw HarnessError("not a Windows program: " + Utf8(path));
  switch (word(header + 4)) {
    case 0x014C:  // IMAGE_FILE_MACHINE_I386
      return 32;
    case 0x8664:  // IMAGE_FILE_MACHINE_AMD64
      return 64;
    default:
      throw HarnessError("a program for another processor: " + Utf8(path));
  }
}

// The file is read once, but the environment variable is compared on each call, as decimal text:
// only "32" or "64" can match.
int ProgramBits() {
  static const int bits = ExecutableBits(UninstallExePath());
  const std::wstring named = EnvironmentValue(L"E2E_PROGRAM_BITS");
  if (!named.empty() && named != std::to_wstring(bits))
    throw HarnessError("E2E_PROGRAM_BITS is " + Utf8(named) + ", but " + Utf8(UninstallExePath()) + " is a " +
                       std::to_string(bits) + "-bit program");
  return bits;
}

bool WindowsIs64Bit() {
  // A 64-bit process can only run on 64-bit Windows, so the question is left to the 32-bit build,
  // where running under WOW64 gives the answer.
  if (!kThis32Bit) return true;
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool ProgramSees64BitWindows() { return ProgramBits() == 64 || WindowsIs64Bit(); }

bool ProgramIsRedirected() { return ProgramBits() == 32 && WindowsIs64Bit(); }

bool Runs32BitPrograms() {
  // A 32-bit program under test is taken as answer enough, and 32-bit Windows needs no trial. Only
  // a 64-bit program on 64-bit Windows gets as far as starting a process.
  if (ProgramBits() == 32 || !WindowsIs64Bit()) return true;
  static const bool runs = [] {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemWow64DirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring cmd = JoinPath(folder, L"cmd.exe");
    // Exit code 7 shows that cmd really ran the command, which a successful CreateProcessW alone
    // would not. The command line is a non-const string because CreateProcessW may write to its
    // buffer.
    std::wstring commandLine = L"\"" + cmd + L"\" /c exit 7";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information{};
    if (!CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &information))
      return false;
    CloseHandle(information.hThread);
    UniqueHandle process(information.hProcess);
    DWORD code = 0;
    return WaitForSingleObject(process.Get(), 20000) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process.Get(), &code) && code == 7;
  }();
  return runs;
}

View ProgramOwnView() { return ProgramBits() == 64 ? View::Bits64 : View::Bits32; }

// --- Registry ----------------------------------------------------------------

HKEY RootKey(Root root) {
  switch (root) {
    case Root::ClassesRoot:
      return HKEY_CLASSES_ROOT;
    case Root::CurrentUser:
      return HKEY_CURRENT_USER;
    case Root::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case Root::Users:
      return HKEY_USERS;
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return HKEY_CURRENT_USER;
}

REGSAM ViewFlag(View view) {
  switch (view) {
    case View::Default:
      return 0;
    case View::Bits64:
      return KEY_WOW64_64KEY;
    case View::Bits32:
      return KEY_WOW64_32KEY;
  }
  return 0;
}

std::wstring RootName(Root root) {
  switch (root) {
    case Root::ClassesRoot:
      return L"HKEY_CLASSES_ROOT";
    case Root::CurrentUser:
      return L"HKEY_CURRENT_USER";
    case Root::LocalMachine:
      return L"HKEY_LOCAL_MACHINE";
    case Root::Users:
      return L"HKEY_USERS";
  }
  return L"?";
}

namespace {

// Stores the UTF-16 bytes as they lie in memory, and the two zero bytes add one closing NUL
// character. "AB" becomes 41 00 42 00 00 00, six bytes, which matters when values are compared
// with ==, as the data must match byte for byte.
RegValue FromText(DWORD type, std::wstring_view text) {
  RegValue value;
  value.type = type;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  value.data.assign(bytes, bytes + text.size() * sizeof(wchar_t));
  value.data.push_back(0);
  value.data.push_back(0);
  return value;
}

// Writes the lowest byte first, the order the registry uses for REG_DWORD and REG_QWORD: the
// 32-bit number 258 becomes 02 01 00 00.
template <typename Number>
RegValue FromNumber(DWORD type, Number number) {
  RegValue value;
  value.type = type;
  for (size_t i = 0; i < sizeof(Number); ++i)
    value.data.push_back(static_cast<uint8_t>((number >> (8 * i)) & 0xFF));
  return value;
}

// Any failure, be it a missing key or denied access, gives an empty UniqueKey, so callers cannot
// tell the two apart. Callers ask for just the access they need, and the view flag is added here.
UniqueKey OpenKey(Root root, View view, const std::wstring& key, REGSAM access) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(RootKey(root), key.c_str(), 0, access | ViewFlag(view), &handle) != ERROR_SUCCESS)
    return UniqueKey();
  return UniqueKey(handle);
}

}  // namespace

RegValue RegValue::String(std::wstring_view text) { return FromText(REG_SZ, text); }
RegValue RegValue::ExpandString(std::wstring_view text) { return FromText(REG_EXPAND_SZ, text); }

// Each text brings its own NUL, and FromText adds the one that closes the list: "a" and "b" are
// stored as a, NUL, b, NUL, NUL. An empty text in the list would look like its end to a reader
// that stops at the double NUL.
RegValue RegValue::MultiString(const std::vector<std::wstring>& texts) {
  std::wstring joined;
  for (const std::wstring& text : texts) {
    joined += text;
    joined.push_back(L'\0');
  }
  return FromText(REG_MULTI_SZ, joined);
}

RegValue RegValue::Dword(uint32_t number) { return FromNumber(REG_DWORD, number); }
RegValue RegValue::Qword(uint64_t number) { return FromNumber(REG_QWORD, number); }

RegValue RegValue::Binary(std::vector<uint8_t> bytes) {
  RegValue value;
  value.type = REG_BINARY;
  value.data = std::move(bytes);
  return value;
}

// Registry data need not end in a NUL and may have an odd number of bytes. The division drops an
// odd last byte, and the text is cut at the first NUL if there is one, so stored text without a
// terminator is still returned whole.
std::optional<std::wstring> RegValue::Text() const {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  if (!text.empty())
    std::copy_n(data.data(), text.size() * sizeof(wchar_t), reinterpret_cast<uint8_t*>(text.data()));
  const size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

// Undoes Dword: 02 01 00 00 gives 258. A REG_DWORD whose data is not exactly four bytes has no
// number.
std::optional<uint32_t> RegValue::Number() const {
  if (type != REG_DWORD || data.size() != 4) return std::nullopt;
  return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
         static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

std::string Describe(const RegValue& value) {
  std::string text;
  switch (value.type) {
    case REG_SZ:
      text = "REG_SZ ";
      break;
    case REG_EXPAND_SZ:
      text = "REG_EXPAND_SZ ";
      break;
    case REG_MULTI_SZ:
      text = "REG_MULTI_SZ ";
      break;
    case REG_DWORD:
      text = "REG_DWORD ";
      break;
    case REG_QWORD:
      text = "REG_QWORD ";
      break;
    case REG_BINARY:
      text = "REG_BINARY ";
      break;
    default:
      text = "type " + std::to_string(value.type) + " ";
      break;
  }
  // Content is shown only where Text or Number can read it. Other values fall through to their
  // size, so Qword(5) reads "REG_QWORD 8 bytes".
  if (const auto content = value.Text()) return text + "\"" + Utf8(*content) + "\"";
  if (const auto number = value.Number()) return text + std::to_string(*number);
  return text + std::to_string(value.data.size()) + " bytes";
}

// --- Inspection ---------------------------------------------------------------

bool Machine::FileExists(const std::wstring& path) {
  const auto attributes = Attributes(path);
  return attributes && !(*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Machine::FolderExists(const std::wstring& path) {
  const auto attributes = Attributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Machine::PathExists(const std::wstring& path) { return Attributes(path).has_value(); }

// Windows reports the attributes of a link itself, not of its target, so a link whose target is
// gone still counts as existing in the three checks above.
std::optional<DWORD> Machine::Attributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(LongForm(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

std::optional<std::string> Machine::ReadBytes(const std::wstring& path) {
  // Sharing read, write and delete lets the file be opened while another process holds it open for
  // writing, and does not stop others from renaming or deleting it meanwhile. An empty file gives
  // an empty string, not nullopt.
  UniqueHandle file(CreateFileW(LongForm(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

std::vector<std::wstring> Machine::FolderEntries(const std::wstring& path) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  // A search handle must be closed with FindClose, not CloseHandle, which is why no UniqueHandle
  // holds it.
  HANDLE search = FindFirstFileW((LongForm(path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The file system promises no order, so sorting makes results comparable. The order goes by code
  // unit: "B" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

bool Machine::KeyExists(Root root, View view, const std::wstring& key) {
  return static_cast<bool>(OpenKey(root, view, key, KEY_READ));
}

bool Machine::ValueExists(Root root, View view, const std::wstring& key, const std::wstring& name) {
  return ReadValue(root, view, key, name).has_value();
}

std::optional<RegValue> Machine::ReadValue(Root root, View view, const std::wstring& key,
                                           const std::wstring& name) {
  const UniqueKey opened = OpenKey(root, view, key, KEY_QUERY_VALUE);
  if (!opened) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  // The first query has no buffer and only reports type and size. An empty `name` reads the key's
  // default value.
  if (RegQueryValueExW(opened.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  RegValue value;
  value.type = type;
  value.data.resize(size);
  if (RegQueryValueExW(opened.Get(), name.c_str(), nullptr, &type, value.data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second query sets `size` to the bytes it really wrote, which is fewer if the value shrank
  // in between. If it grew, that query fails and the result is nullopt.
  value.data.resize(size);
  return value;
}

std::vector<std::wstring> Machine::SubkeyNames(Root root, View view, const std::wstring& key) {
  std::vector<std::wstring> names;
  const UniqueKey opened = OpenKey(root, view, key, KEY_ENUMERATE_SUB_KEYS);
  if (!opened) return names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // The length goes in as the buffer's size and comes out as the name's length, so it has to be
    // set again in each round. Key names have at most 255 characters, which leaves room for the
    // NUL.
    DWORD length = 256;
    if (RegEnumKeyExW(opened.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
  }
  return names;
}

std::vector<std::wstring> Machine::ValueNames(Root root, View view, const std::wstring& key) {
  std::vector<std::wstring> names;
  const UniqueKey opened = OpenKey(root, view, key, KEY_QUERY_VALUE);
  if (!opened) return names;
  for (DWORD index = 0;; ++index) {
    // Value names can be far longer than key names, up to 16383 characters, hence the larger
    // buffer.
    wchar_t name[16384];
    DWORD length = 16384;
    if (RegEnumValueW(opened.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
  }
  return names;
}

// Looks at a snapshot, so a listed process may have ended by the time its ID is used. Entries
// carry the file name without a folder, so `exeName` must not contain a path.
std::vector<DWORD> Machine::ProcessesNamed(const std::wstring& exeName) {
  std::vector<DWORD> ids;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return ids;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (SameTextIgnoringCase(entry.szExeFile, exeName)) ids.push_back(entry.th32ProcessID);
  }
  return ids;
}

bool Machine::ProcessRunning(const std::wstring& exeName) { return !ProcessesNamed(exeName).empty(); }

int Machine::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int Machine::ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace e2e
