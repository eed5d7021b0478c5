// The 32-bit window hook for the 64-bit test program: Windows loads a hook DLL
// only into processes of its own bitness, so the reports of a 32-bit program
// under test come through e2e_hook_host32.exe, a 32-bit program that sets the
// 32-bit hook when asked (see hook/e2e_hook_host.cpp).
#pragma once

namespace e2e {

// Sets the 32-bit hook for one run, and returns once it is set. The host is
// started at the first run that needs it and serves every later one. Throws
// HarnessError when it cannot be started or sets no hook.
void Set32BitHook();
// Removes it again, at the end of the run; a host that does not answer is
// ended, which removes it too. Throws nothing.
void Remove32BitHook();
// Ends the host (at the end of the test program); it also ends itself when
// this program has ended.
void Stop32BitHookHost();

}  // namespace e2e
