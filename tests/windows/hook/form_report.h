// What the window hook (e2e_hook.dll) reports about a main window of a
// program under test: a copy of the window's state right after the window
// handled a message that changes it. Sent with WM_COPYDATA to the observer
// window of the test program; shared by both sides.
#pragma once

#include <windows.h>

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

}  // namespace e2e
