// The user a process runs as and the owner it gives what it makes, as its
// access token names them, and SIDs as the bytes the platform hands on.
#pragma once

#include <windows.h>

#include <optional>

#include "system/platform.h"

namespace win32 {

// The bytes of a SID that Windows handed out.
Sid SidOf(PSID sid);

// The user of this process's token; nullopt when the token cannot be read.
std::optional<Sid> ProcessUser();

// The owner of what this process makes, its token's default owner: the user,
// or Administrators for an elevated administrator (Wine gives Domain Users,
// S-1-5-21-0-0-0-513); nullopt when the token cannot be read.
std::optional<Sid> ProcessDefaultOwner();

}  // namespace win32
