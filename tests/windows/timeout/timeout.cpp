// A stand-in for Windows' timeout.exe, which Wine 8 does not have: its cmd.exe
// reports "timeout 2" as an unknown command and goes straight on, so a script
// that waits for a program to exit before deleting it would not wait. The Wine
// prefixes of the tests and of the demo get this one in their system folder.
//
//   timeout [/t] seconds [/nobreak]
//
// waits that many seconds (Windows' own counts down to the next whole second
// after each one; waiting the whole time is never shorter) and exits with 0.
// -1, which waits for a key on Windows, waits for an hour. Anything else:
// a message on the error stream and exit code 1, as Windows' own does.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  long seconds = 0;
  bool haveSeconds = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (_wcsicmp(argument.c_str(), L"/t") == 0 || _wcsicmp(argument.c_str(), L"/nobreak") == 0) continue;
    wchar_t* end = nullptr;
    const long value = std::wcstol(argument.c_str(), &end, 10);
    if (haveSeconds || end == argument.c_str() || *end != L'\0' || value < -1 || value > 99999) {
      std::fwprintf(stderr, L"ERROR: Invalid syntax.\n");
      return 1;
    }
    seconds = value;
    haveSeconds = true;
  }
  if (!haveSeconds) {
    std::fwprintf(stderr, L"ERROR: Invalid syntax. Default option is not allowed.\n");
    return 1;
  }
  std::wprintf(L"\nWaiting for %ld seconds\n", seconds);
  std::fflush(stdout);
  Sleep(seconds < 0 ? 3600u * 1000u : static_cast<DWORD>(seconds) * 1000u);
  return 0;
}
