// What an elevated run (or one as SYSTEM) needs of Windows to keep its
// scripts where no process of the user can change them, and to follow no link
// a user planted.
#include "system/win32/win32_platform.h"
// After windows.h, which they need.
#include <ntsecapi.h>
#include <sddl.h>

#include <memory>
#include <optional>

#include "system/win32/handles.h"
#include "system/win32/look_up.h"
#include "system/win32/token_user.h"
#include "system/win32/wide_text.h"

using win32::LookUp;
using win32::ToWide;

namespace {

// The buffer size of the folder query, in characters.
constexpr UINT kFolderBufferSize = 260;

// Full control for SYSTEM and for Administrators, passed on to every file
// and folder made inside; "P" keeps out what the folder above would pass on
// (the Temp folders let every user make files, and own what they make).
constexpr wchar_t kAdministratorsOnly[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

}  // namespace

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

Text Win32Platform::SystemWindowsDirectory() {
  wchar_t buffer[kFolderBufferSize] = {};
  GetSystemWindowsDirectoryW(buffer, kFolderBufferSize);
  return win32::FromWideBuffer(buffer, kFolderBufferSize);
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

bool Win32Platform::CreateNewFolder(const Text& path) {
  // Fails when anything has the name already, a link too, which is not
  // followed.
  return CreateDirectoryW(ToWide(path).c_str(), nullptr) != FALSE;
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
