// The start of the Windows programs: puts the real platform under the program
// and runs it.
#include "system/win32/entry.h"

#include <windows.h>
#include <objbase.h>

#include "system/platform.h"
#include "system/win32/look_up.h"
#include "system/win32/wide_text.h"
#include "system/win32/win32_platform.h"

namespace {

// An elevated program started from a folder its user can write would load a
// DLL placed beside it: every DLL loaded from now on comes from the system
// folder alone (the DLLs of the program's own imports are searched the same
// way: see load_config.cpp). Windows 7 and Vista have the call only with an
// update; without it the current folder at least leaves the search.
void LoadDllsFromTheSystemFolderOnly() {
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto set_default_directories =
      win32::LookUp<SetDefaultDllDirectoriesFunction>(L"kernel32", "SetDefaultDllDirectories");
  if (set_default_directories == nullptr || !set_default_directories(LOAD_LIBRARY_SEARCH_SYSTEM32))
    SetDllDirectoryW(L"");
}

}  // namespace

int RunOnWindows(int (*program)()) {
  LoadDllsFromTheSystemFolderOnly();
  SetPlatform(&WindowsPlatform());
  // The shell hands some requests to its extensions, which need COM on the
  // thread that calls it.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // A fault that escapes the program would end in the runtime's abort box,
  // which would stall a silent uninstall; end as an early end does instead.
  try {
    return program();
  } catch (...) {
    return 1;
  }
}

Platform& WindowsPlatform() {
  static Win32Platform platform;
  return platform;
}

Text ArgumentText(const wchar_t* argument) { return win32::FromWide(argument); }

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }
