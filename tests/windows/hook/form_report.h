// What the window hook (e2e_hook.dll) reports about a main window of a
// program under test: a copy of the window's state right after the window
// handled a message that changes it; and about its message boxes, the icon
// each one shows. Sent with WM_COPYDATA to the observer window of the test
// program; shared by both sides. A 32-bit hook reports to the 64-bit test
// program: both structures have one layout in both bitnesses (fixed-size
// fields, handles as 64-bit numbers), which the assertions below hold.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace e2e {

// The message-only window of the test program that receives the reports.
constexpr wchar_t kObserverClass[] = L"UninstallE2EObserver";
// COPYDATASTRUCT::dwData of a report.
constexpr ULONG_PTR kFormReportTag = 0x45324546;  // "E2EF"
// Class of the main window of the program under test.
constexpr wchar_t kFormClassName[] = L"TForm1";

struct FormReport {
  uint32_t message;  // the message the window had just handled
  uint32_t processId;
  uint64_t window;                   // the main window's handle
  int32_t left, top, right, bottom;  // window rectangle, screen coordinates
  int32_t clientWidth, clientHeight;
  int32_t visible;       // IsWindowVisible
  int32_t progress;      // position of its progress bar, -1 when not known
  wchar_t caption[512];  // cut off when longer
};
static_assert(offsetof(FormReport, window) == 8 && offsetof(FormReport, left) == 16 &&
                  offsetof(FormReport, caption) == 48 && sizeof(FormReport) == 1072,
              "one layout for the 32-bit and the 64-bit hook");

// Which of the system's icons a message box shows, as the hook finds it
// inside the program: the icon its icon control holds, compared with the
// shared system icons the box was made with.
enum class BoxIcon : int32_t { None = 0, Error = 1, Question = 2, Warning = 3, Information = 4, Other = 5 };

// COPYDATASTRUCT::dwData of a box report.
constexpr ULONG_PTR kBoxReportTag = 0x45324542;  // "E2EB"
// Class of a message box.
constexpr wchar_t kBoxClassName[] = L"#32770";

struct BoxReport {
  uint32_t processId;
  uint64_t box;  // the box's handle
  BoxIcon icon;
};
static_assert(offsetof(BoxReport, box) == 8 && offsetof(BoxReport, icon) == 16 && sizeof(BoxReport) == 24,
              "one layout for the 32-bit and the 64-bit hook");

}  // namespace e2e
