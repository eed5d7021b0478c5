// Sets the window hook (e2e_hook.dll, here its 32-bit build e2e_hook32.dll)
// for the 64-bit test program, which cannot set it for a 32-bit program under
// test: Windows loads a hook DLL only into processes of its own bitness, and
// Wine 8 neither loads a 64-bit hook into a 32-bit process nor calls it in the
// thread that set it, so no report would come. A 32-bit program that sets the
// 32-bit hook has it loaded into every 32-bit process, which report to the
// observer window of the test program as they would through its own hook.
//
//   e2e_hook_host32 <process id of the test program> <path of the hook DLL>
//
// The test program asks through messages to this program's thread, and each
// time this program has done what it asked, it sets the test program's event
// Local\Quarvel-E2E-Hook-Host-<process id>: once when it is ready for them,
// then after each kSetHook (the hook is set) and kRemoveHook (it is removed),
// so that the hook lasts as long as one run of the program under test, as the
// test program's own does. WM_QUIT, or the end of the test program, ends it.
// It handles messages meanwhile: Windows hands the hook's calls for 64-bit
// processes to this thread. Exit codes: 0 after WM_QUIT or the test program's
// end, 1 for wrong arguments (or a test program that is not there), 2 when
// the hook cannot be loaded or set, 3 when the event cannot be opened.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kReadyEventPrefix[] = L"Local\\Quarvel-E2E-Hook-Host-";
// The requests, as the test program posts them (tests/windows/hook_host.cpp).
constexpr UINT kSetHook = WM_APP;
constexpr UINT kRemoveHook = WM_APP + 1;

int Run(DWORD testProgram, const wchar_t* hookDll) {
  HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, testProgram);
  if (parent == nullptr) return 1;
  HMODULE module = LoadLibraryW(hookDll);
  const auto procedure =
      module == nullptr
          ? nullptr
          : reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "E2EAfterMessage")));
  if (procedure == nullptr) return 2;
  // The thread's message queue, which the requests are posted to, exists from here on.
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  const std::wstring eventName = kReadyEventPrefix + std::to_wstring(testProgram);
  HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName.c_str());
  if (done == nullptr) return 3;
  SetEvent(done);
  HHOOK hook = nullptr;
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        if (hook != nullptr) UnhookWindowsHookEx(hook);
        return 0;
      }
      if (message.hwnd == nullptr && message.message == kSetHook) {
        if (hook == nullptr) hook = SetWindowsHookExW(WH_CALLWNDPROCRET, procedure, module, 0);
        if (hook == nullptr) return 2;
        SetEvent(done);
      } else if (message.hwnd == nullptr && message.message == kRemoveHook) {
        if (hook != nullptr) UnhookWindowsHookEx(hook);
        hook = nullptr;
        SetEvent(done);
      } else {
        DispatchMessageW(&message);
      }
    }
    if (MsgWaitForMultipleObjects(1, &parent, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0) break;
  }
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 1;
  wchar_t* end = nullptr;
  const unsigned long testProgram = std::wcstoul(argv[1], &end, 10);
  if (end == argv[1] || *end != L'\0' || testProgram == 0) return 1;
  return Run(static_cast<DWORD>(testProgram), argv[2]);
}
