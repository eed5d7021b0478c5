// The simulated Windows' user interface: message boxes answered as a test
// says, the main window with its progress bar and message loop, and the
// notices the program sends to other programs' windows.
#include <stdexcept>

#include "system/sim/sim_windows.h"

namespace {

int DefaultAnswer(uint32_t style) {
  static const int buttons[][3] = {{mb::IdOk, mb::IdOk, mb::IdOk},              // MB_OK
                                   {mb::IdOk, mb::IdCancel, mb::IdCancel},      // MB_OKCANCEL
                                   {mb::IdAbort, mb::IdRetry, mb::IdIgnore},    // MB_ABORTRETRYIGNORE
                                   {mb::IdYes, mb::IdNo, mb::IdCancel},         // MB_YESNOCANCEL
                                   {mb::IdYes, mb::IdNo, mb::IdNo},             // MB_YESNO
                                   {mb::IdRetry, mb::IdCancel, mb::IdCancel}};  // MB_RETRYCANCEL
  uint32_t kind = style & 0xF;
  if (kind > 5) kind = 0;
  uint32_t which = (style >> 8) & 0xF;
  if (which > 2) which = 0;
  return buttons[kind][which];
}

}  // namespace

int SimWindows::ShowMessageBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) {
  if (HoldsNul(text) || HoldsNul(title)) throw TextHoldsNulError();
  SimBox box{owner, text, title, style, 0};
  if (answer) {
    box.answer = answer(box);
  } else if (!answers.empty()) {
    box.answer = answers.front();
    answers.pop_front();
  } else {
    box.answer = DefaultAnswer(style);
  }
  boxes.push_back(box);
  return box.answer;
}

void SimWindows::SetApplicationTitle(const Text& title) {
  application_title = title;
  application_titles.push_back(title);
}

Text SimWindows::ApplicationTitle() { return application_title; }

void SimWindows::CreateMainWindow() {
  window = SimWindow{};
  window.created = true;
}

void SimWindows::SetCaption(const Text& caption) { window.caption = caption; }

Text SimWindows::Caption() { return window.caption; }

int SimWindows::ScreenWidth() { return screen_width; }

void SimWindows::PlaceWindow(int left, int top) {
  window.centred = false;
  window.left = left;
  window.top = top;
  NoteWindowPosition();
}

void SimWindows::NoteWindowPosition() {
  bool on_screen = window.centred || (window.left < screen_width && window.top < screen_height &&
                                      window.left + window.client_width > 0);
  if (window.visible && on_screen) window.ever_on_screen = true;
}

void SimWindows::HideMainWindow() {
  window.visible = false;
  window.taskbar_button = false;
}

void SimWindows::RunMessageLoop(bool show, const std::function<void()>& on_shown) {
  if (show) {
    window.shown = window.visible = window.taskbar_button = true;
    NoteWindowPosition();
  }
  ++message_pumps;
  on_shown();
  // The sim's loop ends when the window has been closed; a window left open
  // would wait for the user forever, which a test must notice.
  if (!window.closed) throw std::logic_error("main window left open at the end of the run");
}

void SimWindows::CloseMainWindow() {
  window.closed = true;
  window.visible = false;
  window.taskbar_button = false;
}

void SimWindows::ProcessMessages() {
  ++message_pumps;
  Note(u"messages");
  // Looking at the queue hands the sent messages to their windows first.
  AnswerSentMessage();
}

bool SimWindows::Terminating() { return window.closed || quit_received; }

void SimWindows::SetProgress(int position) {
  if (position == window.progress) return;
  Note(u"progress " + DecimalText(position));
  window.progress = position;
  window.progress_history.push_back(position);
}

void SimWindows::BroadcastFontChange() { Note(u"broadcast font change"); }

void SimWindows::BroadcastSettingChange(const Text& area, uint32_t timeout_ms) {
  Note(u"broadcast setting change " + area + u" " + DecimalText(timeout_ms));
}

void SimWindows::NotifyAssociationsChanged() {
  ++association_notices;
  Note(u"associations changed");
}
