// A window hook that the end-to-end tests set for the length of one run of the
// program under test. Windows loads it into every process whose windows handle
// sent messages; in a process with a main window of class TForm1 it reports
// that window's state to the test program each time a message changed it:
// shown or hidden, moved, retitled, its progress bar moved. Polling from
// outside would miss a window that exists for a few milliseconds. Of each
// message box it reports the system icon the box shows: icon handles mean
// nothing outside the process that loaded them.
//
// Built for both bitnesses: Windows loads a hook only into processes of its
// own, and the 32-bit one is set by e2e_hook_host32.exe for the 64-bit test
// program (see e2e_hook_host.cpp). Where Windows hands the call for a process
// of the other bitness to the thread that set the hook, the window is not of
// this process and nothing is reported: its state is read inside its process.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include "form_report.h"

namespace {

thread_local bool reporting = false;

bool IsForm(HWND window) {
  wchar_t name[16] = {};
  return GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, e2e::kFormClassName) == 0;
}

bool OfThisProcess(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return processId == GetCurrentProcessId();
}

bool ChangesTheForm(UINT message) {
  switch (message) {
    case WM_CREATE:
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGED:
    case WM_SETTEXT:
    case WM_DESTROY:
    case PBM_SETPOS:
    case PBM_DELTAPOS:
    case PBM_STEPIT:
    case PBM_SETRANGE:
    case PBM_SETRANGE32:
      return true;
    default:
      return false;
  }
}

void Report(HWND form, UINT message) {
  HWND observer = FindWindowExW(HWND_MESSAGE, nullptr, e2e::kObserverClass, nullptr);
  if (observer == nullptr) return;
  e2e::FormReport report{};
  report.message = message;
  report.processId = GetCurrentProcessId();
  report.window = reinterpret_cast<uintptr_t>(form);
  RECT rect{};
  GetWindowRect(form, &rect);
  report.left = rect.left;
  report.top = rect.top;
  report.right = rect.right;
  report.bottom = rect.bottom;
  RECT client{};
  GetClientRect(form, &client);
  report.clientWidth = client.right - client.left;
  report.clientHeight = client.bottom - client.top;
  report.visible = IsWindowVisible(form) ? 1 : 0;
  // A bar that is being destroyed with its window no longer tells its position.
  HWND bar = message == WM_DESTROY ? nullptr : FindWindowExW(form, nullptr, PROGRESS_CLASSW, nullptr);
  report.progress = bar != nullptr ? static_cast<int32_t>(SendMessageW(bar, PBM_GETPOS, 0, 0)) : -1;
  GetWindowTextW(form, report.caption, static_cast<int>(sizeof report.caption / sizeof report.caption[0]));
  COPYDATASTRUCT data{};
  data.dwData = e2e::kFormReportTag;
  data.cbData = sizeof report;
  data.lpData = &report;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(observer, WM_COPYDATA, reinterpret_cast<WPARAM>(form), reinterpret_cast<LPARAM>(&data),
                      SMTO_NORMAL, 2000, &ignored);
}

bool IsBox(HWND window) {
  wchar_t name[16] = {};
  return GetClassNameW(window, name, 16) > 0 && lstrcmpW(name, e2e::kBoxClassName) == 0;
}

e2e::BoxIcon IconOf(HWND box) {
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[16] = {};
    if (GetClassNameW(child, name, 16) == 0 || lstrcmpiW(name, L"Static") != 0) continue;
    if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
    const auto icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    if (icon == nullptr) return e2e::BoxIcon::None;
    // The box loaded its icon as a shared system icon: loading it here gives the same handle.
    if (icon == LoadIconW(nullptr, IDI_HAND)) return e2e::BoxIcon::Error;
    if (icon == LoadIconW(nullptr, IDI_QUESTION)) return e2e::BoxIcon::Question;
    if (icon == LoadIconW(nullptr, IDI_EXCLAMATION)) return e2e::BoxIcon::Warning;
    if (icon == LoadIconW(nullptr, IDI_ASTERISK)) return e2e::BoxIcon::Information;
    return e2e::BoxIcon::Other;
  }
  return e2e::BoxIcon::None;
}

void ReportBox(HWND box) {
  HWND observer = FindWindowExW(HWND_MESSAGE, nullptr, e2e::kObserverClass, nullptr);
  if (observer == nullptr) return;
  e2e::BoxReport report{};
  report.processId = GetCurrentProcessId();
  report.box = reinterpret_cast<uintptr_t>(box);
  report.icon = IconOf(box);
  COPYDATASTRUCT data{};
  data.dwData = e2e::kBoxReportTag;
  data.cbData = sizeof report;
  data.lpData = &report;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(observer, WM_COPYDATA, reinterpret_cast<WPARAM>(box), reinterpret_cast<LPARAM>(&data),
                      SMTO_NORMAL, 2000, &ignored);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK E2EAfterMessage(int code, WPARAM sent, LPARAM details) {
  if (code == HC_ACTION && !reporting) {
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(details);
    if (ChangesTheForm(message->message)) {
      HWND form = message->hwnd;
      if (!IsForm(form)) form = GetParent(form);
      if (form != nullptr && IsForm(form) && OfThisProcess(form)) {
        reporting = true;
        Report(form, message->message);
        reporting = false;
      }
    } else if (message->message == WM_INITDIALOG && IsBox(message->hwnd) && OfThisProcess(message->hwnd)) {
      // The box has set up its controls, its icon included.
      reporting = true;
      ReportBox(message->hwnd);
      reporting = false;
    }
  }
  return CallNextHookEx(nullptr, code, sent, details);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
