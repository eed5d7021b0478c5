// The Windows entry point: puts the real platform under the program and runs
// it.
#include <windows.h>

#include "app/program.h"
#include "system/platform.h"
#include "system/win32/win32_platform.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  static Win32Platform platform;
  SetPlatform(&platform);
  // A fault that escapes the program would end in the runtime's abort box,
  // which would stall a silent uninstall; end as an early end does instead.
  try {
    return ProgramMain();
  } catch (...) {
    return 1;
  }
}
