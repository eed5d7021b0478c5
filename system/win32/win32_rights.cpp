// Rights on real Windows: which Windows this is, the token's groups, the
// restart, and what an elevated run (or one as SYSTEM) needs of Windows to
// keep its scripts where no process of the user can change them, and to
// follow no link a user planted.
#include "system/win32/win32_platform.h"
// After windows.h, which they need.
#include <ntsecapi.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <vector>

#include "system/win32/handles.h"
#include "system/win32/look_up.h"
#include "system/win32/token_user.h"
#include "system/win32/wide_text.h"

using win32::LookUp;
using win32::ToWide;

namespace {

// Full control for SYSTEM and for Administrators, passed on to every file
// and folder made inside; "P" keeps out what the folder above would pass on
// (the Temp folders let every user make files, and own what they make).
constexpr wchar_t kAdministratorsOnly[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

}  // namespace

// --- Rights: which Windows, and the token's groups ---------------------------

bool Win32Platform::IsNtPlatform() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExW(&version) != FALSE && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

uint32_t Win32Platform::WindowsMajorVersion() { return GetVersion() & 0xFF; }

bool Win32Platform::FindTokenMembershipCheck() {
  check_token_membership_ = LookUp<CheckTokenMembershipFunction>(L"advapi32.dll", "CheckTokenMembership");
  return check_token_membership_ != nullptr;
}

std::optional<bool> Win32Platform::TokenHasMembership(const Sid& group) {
  if (check_token_membership_ == nullptr) return std::nullopt;
  // CheckTokenMembership only reads the SID.
  Sid sid = group;
  BOOL member = FALSE;
  if (!check_token_membership_(nullptr, sid.data(), &member)) return std::nullopt;
  return member != FALSE;
}

std::optional<std::vector<TokenGroup>> Win32Platform::ReadTokenGroups() {
  HANDLE raw = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw)) {
    // A thread that does not impersonate has no token of its own.
    if (GetLastError() != ERROR_NO_TOKEN) return std::nullopt;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  }
  const win32::KernelHandle token(raw);

  DWORD size = 0;
  if (!GetTokenInformation(token.Get(), TokenGroups, nullptr, 0, &size) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return std::nullopt;
  // TOKEN_GROUPS holds pointers: the buffer must be aligned for them.
  std::vector<uint64_t> buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
  if (!GetTokenInformation(token.Get(), TokenGroups, buffer.data(), size, &size)) return std::nullopt;

  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
  std::vector<TokenGroup> result;
  for (DWORD index = 0; index < groups->GroupCount; ++index) {
    const SID_AND_ATTRIBUTES& group = groups->Groups[index];
    const auto* bytes = static_cast<const uint8_t*>(group.Sid);
    result.push_back({Sid(bytes, bytes + GetLengthSid(group.Sid)), group.Attributes});
  }
  return result;
}

// --- Rights: elevation, and what an elevated run makes -----------------------

bool Win32Platform::IsElevatedOrSystem() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const win32::KernelHandle token(raw);

  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
      elevation.TokenIsElevated != 0)
    return true;

  std::optional<Sid> user = win32::ProcessUser();
  return user && IsWellKnownSid(user->data(), WinLocalSystemSid) != FALSE;
}

std::optional<uint64_t> Win32Platform::RandomNumber() {
  uint64_t number = 0;
  if (!RtlGenRandom(&number, sizeof number)) return std::nullopt;
  return number;
}

bool Win32Platform::CreateProtectedFolder(const Text& path) {
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnly, SDDL_REVISION_1, &raw,
                                                            nullptr))
    return false;
  const std::unique_ptr<void, win32::LocalFreeDeleter> descriptor(raw);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, raw, FALSE};
  // Fails when anything has the name already: a folder somebody else made
  // keeps the access list they gave it.
  return CreateDirectoryW(ToWide(path).c_str(), &attributes) != FALSE;
}

bool Win32Platform::EnforceRedirectionTrust() {
  using SetPolicyFunction = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
  const auto set_policy = LookUp<SetPolicyFunction>(L"kernel32", "SetProcessMitigationPolicy");
  if (set_policy == nullptr) return false;
  PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
  policy.EnforceRedirectionTrust = 1;
  // Windows versions that do not know the policy refuse it.
  return set_policy(ProcessRedirectionTrustPolicy, &policy, sizeof policy) != FALSE;
}

// --- Rights: restart ---------------------------------------------------------

bool Win32Platform::RequestRestart() { return ExitWindowsEx(EWX_REBOOT, 0) != FALSE; }

bool Win32Platform::EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  const win32::KernelHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  if (!LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return false;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  return AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
}
