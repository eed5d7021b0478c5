// Bitness: whether the program runs as a 64-bit process or under WOW64 on
// 64-bit Windows, and the file-system redirection a 32-bit process switches.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

class Bitness {
 public:
  virtual ~Bitness() = default;

  // True when this program is a 64-bit process (the build for 64-bit
  // Windows): it runs on 64-bit Windows and has no file-system redirection.
  virtual bool Is64BitProcess() = 0;
  // IsWow64Process for this process, looked up at run time: nullopt when
  // the function is missing or the call fails.
  virtual std::optional<bool> QueryWow64() = 0;
  // Looks up Wow64DisableWow64FsRedirection and
  // Wow64RevertWow64FsRedirection; false when either is missing.
  virtual bool FindRedirectionFunctions() = 0;
  // Calls the disable function, which saves the previous state in `cookie`.
  virtual bool DisableFsRedirection(uint64_t& cookie) = 0;
  // Calls the revert function that the last FindRedirectionFunctions found
  // with a saved state; false, calling nothing, when it found none.
  virtual bool RevertFsRedirection(uint64_t cookie) = 0;
};

}  // namespace platform
