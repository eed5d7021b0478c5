// The user interface: message boxes, the program's main window with its
// progress bar and message loop, and the notices to other programs' windows.
#pragma once

#include <cstdint>
#include <functional>

#include "system/text.h"

// Message box answers and style bits, with the values Windows uses.
namespace mb {
constexpr uint32_t Ok = 0x0;
constexpr uint32_t AbortRetryIgnore = 0x2;
constexpr uint32_t YesNo = 0x4;
constexpr uint32_t IconError = 0x10;
constexpr uint32_t IconQuestion = 0x20;
constexpr uint32_t IconWarning = 0x30;
constexpr uint32_t IconInformation = 0x40;
constexpr uint32_t DefButton2 = 0x100;
constexpr uint32_t Topmost = 0x40000;

constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdAbort = 3;
constexpr int IdRetry = 4;
constexpr int IdIgnore = 5;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
}  // namespace mb

// Who owns a message box: nobody, or the program's main window.
enum class BoxOwner { None, MainWindow };

namespace platform {

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // --- Message boxes and the title they carry --------------------------------
  // A modal MessageBoxW; returns the answer (mb::Id...).
  virtual int ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) = 0;
  virtual void SetApplicationTitle(const Text& title) = 0;
  virtual Text ApplicationTitle() = 0;

  // --- The main window -------------------------------------------------------
  // Creates the main window, not yet shown: client area 348 x 42, centred
  // on the screen, with the progress bar at 0. The user cannot close it (its
  // close box, Alt+F4 and WM_CLOSE are ignored): only CloseMainWindow does.
  virtual void CreateMainWindow() = 0;
  virtual void SetCaption(const Text& caption) = 0;
  virtual Text Caption() = 0;
  // Width of the primary screen in pixels.
  virtual int ScreenWidth() = 0;
  // Switches the window from centred to an explicit left and top edge.
  virtual void PlaceWindow(int left, int top) = 0;
  // Hides the main window and the program's taskbar button.
  virtual void HideMainWindow() = 0;
  // Shows the main window (unless `show` is false: a silent run never shows
  // a window or a taskbar button) and runs the message loop until the window
  // is closed. `on_shown` runs once, from inside the loop, after the window
  // was shown; messages processed within it never run it again.
  virtual void RunMessageLoop(bool show, const std::function<void()>& on_shown) = 0;
  // Closes the main window; the message loop then ends.
  virtual void CloseMainWindow() = 0;
  // Processes every pending window message, then returns.
  virtual void ProcessMessages() = 0;
  // True once the application is terminating: its main window closed, or
  // told to quit (WM_QUIT, as when the session ends).
  virtual bool Terminating() = 0;
  virtual void SetProgress(int position) = 0;

  // --- Notices to other programs ---------------------------------------------
  // Posts WM_FONTCHANGE to every top-level window.
  virtual void BroadcastFontChange() = 0;
  // Sends WM_SETTINGCHANGE with `area` to every top-level window, passing
  // over windows that hang, each given `timeout_ms`.
  virtual void BroadcastSettingChange(const Text& area, uint32_t timeout_ms) = 0;
  // SHChangeNotify with SHCNE_ASSOCCHANGED.
  virtual void NotifyAssociationsChanged() = 0;
};

}  // namespace platform
