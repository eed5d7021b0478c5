// The simulated Windows' bitness: a 32-bit or 64-bit program on 32-bit or
// 64-bit Windows, and the file-system redirection of a 32-bit one.
#include "system/sim/sim_windows.h"

bool SimWindows::Is64BitProcess() { return process_is_64bit; }

std::optional<bool> SimWindows::QueryWow64() {
  if (!has_is_wow64_process) return std::nullopt;
  // Only a 32-bit process on 64-bit Windows runs under WOW64.
  return is_64bit_windows && !process_is_64bit;
}

bool SimWindows::FindRedirectionFunctions() {
  Note(u"find redirection functions");
  redirection_functions_found_ = has_is_wow64_process;  // the same systems have all three
  return redirection_functions_found_;
}

bool SimWindows::DisableFsRedirection(uint64_t& cookie) {
  Note(u"disable redirection");
  if (!is_64bit_windows || process_is_64bit) return false;
  cookie = redirection_off ? 1 : 0;
  redirection_off = true;
  return true;
}

bool SimWindows::RevertFsRedirection(uint64_t cookie) {
  if (!redirection_functions_found_) return false;
  Note(u"revert redirection");
  if (!is_64bit_windows || process_is_64bit) return false;
  redirection_off = cookie != 0;
  return true;
}
