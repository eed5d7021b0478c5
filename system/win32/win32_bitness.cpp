// Bitness on real Windows: this process's, the system's, and the file
// system redirection of a 32-bit process on 64-bit Windows.
#include <cstdint>

#include "system/win32/look_up.h"
#include "system/win32/win32_platform.h"

using win32::LookUp;

bool Win32Platform::Is64BitProcess() { return sizeof(void*) == 8; }

std::optional<bool> Win32Platform::QueryWow64() {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto is_wow64_process = LookUp<IsWow64ProcessFunction>(L"kernel32", "IsWow64Process");
  if (is_wow64_process == nullptr) return std::nullopt;
  BOOL wow64 = FALSE;
  if (!is_wow64_process(GetCurrentProcess(), &wow64)) return std::nullopt;
  return wow64 != FALSE;
}

bool Win32Platform::FindRedirectionFunctions() {
  disable_redirection_ =
      LookUp<DisableRedirectionFunction>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  revert_redirection_ = LookUp<RevertRedirectionFunction>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
  return disable_redirection_ != nullptr && revert_redirection_ != nullptr;
}

bool Win32Platform::DisableFsRedirection(uint64_t& cookie) {
  if (disable_redirection_ == nullptr) return false;
  // The system writes the previous state into the location it is given;
  // hand it one that starts with the caller's value.
  PVOID saved = reinterpret_cast<PVOID>(static_cast<uintptr_t>(cookie));
  const BOOL done = disable_redirection_(&saved);
  cookie = reinterpret_cast<uintptr_t>(saved);
  return done != FALSE;
}

bool Win32Platform::RevertFsRedirection(uint64_t cookie) {
  if (revert_redirection_ == nullptr) return false;
  return revert_redirection_(reinterpret_cast<PVOID>(static_cast<uintptr_t>(cookie))) != FALSE;
}
