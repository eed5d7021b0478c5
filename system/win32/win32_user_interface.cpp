// The user interface on real Windows: message boxes, the main window, and
// what other programs are told of what changed.
#include "system/win32/win32_platform.h"
// After windows.h, which it needs.
#include <shlobj.h>

#include "system/win32/wide_text.h"

using win32::ToWide;

// Only BoxOwner::MainWindow gives the box an owner, which Windows disables while the box is open;
// any other value passes null. The result is the identifier of the chosen button, or 0 if the box
// could not be shown.
int Win32Platform::ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) {
  HWND owner_window = owner == BoxOwner::MainWindow ? window_.Handle() : nullptr;
  return MessageBoxW(owner_window, ToWide(text).c_str(), ToWide(title).c_str(), style);
}

// Kept only in this field: the window's caption is set separately, through SetCaption.
void Win32Platform::SetApplicationTitle(const Text& title) { application_title_ = title; }

Text Win32Platform::ApplicationTitle() { return application_title_; }

void Win32Platform::CreateMainWindow() { window_.Create(); }

void Win32Platform::SetCaption(const Text& caption) { window_.SetCaption(caption); }

Text Win32Platform::Caption() { return window_.Caption(); }

int Win32Platform::ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

void Win32Platform::PlaceWindow(int left, int top) { window_.Place(left, top); }

void Win32Platform::HideMainWindow() { window_.Hide(); }

void Win32Platform::RunMessageLoop(bool show, const std::function<void()>& on_shown) {
  window_.RunMessageLoop(show, on_shown);
}

void Win32Platform::CloseMainWindow() { window_.Close(); }

void Win32Platform::ProcessMessages() { window_.ProcessMessages(); }

bool Win32Platform::Terminating() { return window_.Terminating(); }

void Win32Platform::SetProgress(int position) { window_.SetProgress(position); }

// Posted, so it returns without waiting for any window; the message carries no pointer that would
// have to outlive the call.
void Win32Platform::BroadcastFontChange() { ::PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }

// Sent, not posted, because the message points into wide_area, which must live until the receivers
// have read it. The timeout counts for each window: with 1000 ms, three slow ones can take about 3
// seconds.
void Win32Platform::BroadcastSettingChange(const Text& area, uint32_t timeout_ms) {
  const std::wstring wide_area = ToWide(area);
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(wide_area.c_str()),
                        SMTO_ABORTIFHUNG, timeout_ms, &result);
}

// This event takes no items, so both pointers are null.
void Win32Platform::NotifyAssociationsChanged() {
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}
