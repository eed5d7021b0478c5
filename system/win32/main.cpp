// The Windows entry point: puts the real platform under the program and runs
// it.
#include <windows.h>
#include <objbase.h>

#include "app/program.h"
#include "system/platform.h"
#include "system/win32/win32_platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  static Win32Platform platform;
  SetPlatform(&platform);
  // The shell hands some requests to its extensions, which need COM on the
  // thread that calls it.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // A fault that escapes the program would end in the runtime's abort box,
  // which would stall a silent uninstall; end as an early end does instead.
  try {
    return ProgramMain();
  } catch (...) {
    return 1;
  }
}
