// Elevation and rights: the token the program runs with, what an elevated
// run does to keep what it leaves behind out of other users' reach, and the
// privilege a restart needs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "system/text.h"

// A security identifier in its binary form, as Windows lays it out.
using Sid = std::vector<uint8_t>;

// The SID of a group of the built-in domain (S-1-5-32-rid).
Sid BuiltinGroupSid(uint32_t rid);

// Attribute bits of a group in an access token, with the values Windows uses.
constexpr uint32_t kGroupEnabled = 0x4;
constexpr uint32_t kGroupUseForDenyOnly = 0x10;

// One group of an access token.
struct TokenGroup {
  Sid sid;
  uint32_t attributes;
};

namespace platform {

class Rights {
 public:
  virtual ~Rights() = default;

  // --- Which Windows, and the token's groups ---------------------------------
  // True on the Windows NT family (VER_PLATFORM_WIN32_NT).
  virtual bool IsNtPlatform() = 0;
  // The low byte of GetVersion(): the major version of Windows.
  virtual uint32_t WindowsMajorVersion() = 0;
  // Looks up CheckTokenMembership in advapi32; false when it is missing.
  virtual bool FindTokenMembershipCheck() = 0;
  // CheckTokenMembership for the calling thread's token (or the process's
  // when the thread does not impersonate); nullopt when the call fails.
  virtual std::optional<bool> TokenHasMembership(const Sid& group) = 0;
  // The groups of the thread's token, or of the process's token when the
  // thread does not impersonate; nullopt when the token cannot be read.
  virtual std::optional<std::vector<TokenGroup>> ReadTokenGroups() = 0;

  // --- Elevated runs ---------------------------------------------------------
  // True when this process runs elevated (TokenElevation of its token) or as
  // LocalSystem (the token's user is S-1-5-18). False when the token cannot
  // be read.
  virtual bool IsElevatedOrSystem() = 0;
  // A number from the system's random generator (RtlGenRandom); nullopt
  // when it fails.
  virtual std::optional<uint64_t> RandomNumber() = 0;
  // CreateDirectoryW with an access list of its own that gives full control
  // to Administrators and SYSTEM and to nobody else, inherited by what is
  // made inside and nothing inherited from the folder above. False when
  // anything exists at the path already or the folder cannot be made.
  virtual bool CreateProtectedFolder(const Text& path) = 0;
  // Turns on the process's redirection trust mitigation
  // (SetProcessMitigationPolicy, looked up at run time): links that users
  // without administrator rights made are not followed. False where Windows
  // does not offer it.
  virtual bool EnforceRedirectionTrust() = 0;

  // --- Restart ---------------------------------------------------------------
  // ExitWindowsEx(EWX_REBOOT, 0): false when Windows refused to start the
  // restart (for example because the shutdown privilege is not enabled).
  virtual bool RequestRestart() = 0;
  // Opens this process's access token with TOKEN_ADJUST_PRIVILEGES and
  // TOKEN_QUERY, looks up "SeShutdownPrivilege" and enables it with
  // AdjustTokenPrivileges. False when the token cannot be opened, the
  // privilege cannot be looked up or the adjusting call fails. (Like the
  // call, true when the token lacks the privilege altogether.)
  virtual bool EnableShutdownPrivilege() = 0;
};

}  // namespace platform
