// One run of Uninstall.exe: started with arguments, watched until it and every
// process it started have exited, its message boxes read and answered as the
// test scripted, its main window observed.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hook/form_report.h"
#include "installation.h"
#include "machine.h"

namespace e2e {

// Standard button ids of a message box.
enum ButtonId : int { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

// Who owns a message box.
enum class BoxOwner { None, MainWindow, Other };

struct BoxButton {
  int id = 0;
  std::wstring text;  // as shown, with its "&" mnemonic marks
  bool operator==(const BoxButton&) const = default;
};

// A message box as it was shown, and how it was answered.
struct Box {
  DWORD processId = 0;
  BoxOwner owner = BoxOwner::None;
  std::wstring ownerClass;  // window class of the owner, when there is one
  std::wstring title;
  std::wstring text;
  std::vector<BoxButton> buttons;  // left to right
  int defaultButton = 0;           // id of the default button, 0 when none
  // The system icon it shows, as the window hook saw it inside the program;
  // nullopt when no report came.
  std::optional<BoxIcon> icon;
  // WS_EX_TOPMOST. Wine makes a box topmost only for MB_SYSTEMMODAL, not for
  // MB_TOPMOST, so under Wine this tells nothing about MB_TOPMOST.
  bool topmost = false;
  // The main window of the same process when the box came up, if it has one.
  std::optional<std::wstring> mainCaption;
  std::optional<int> mainProgress;
  bool mainVisible = false;

  int answer = 0;         // the button that was clicked
  bool scripted = false;  // false: nobody expected this box

  std::vector<int> ButtonIds() const;
};

// What was seen of one main window (class TForm1) of a watched process. A hook
// inside the program reports every change as it happens (see hook/), so even a
// window that lives for a few milliseconds is seen; progress positions are
// those the bar was set to.
struct FormObservation {
  DWORD processId = 0;
  std::vector<std::wstring> captions;    // each caption seen, in order, without repeats
  std::vector<RECT> rects;               // each window rectangle seen, in order, without repeats
  std::optional<RECT> firstVisibleRect;  // where it was first seen shown
  std::wstring captionWhenShown;         // its caption then
  SIZE clientSize{};                     // the client area, as last seen
  std::vector<int> progress;             // each progress bar position seen, in order, without repeats
  bool everVisible = false;
  bool everVisibleOnScreen = false;  // visible while intersecting the primary screen
  bool visibleAtLastLook = false;
};

struct ProcessRecord {
  DWORD processId = 0;
  DWORD parentId = 0;
  std::wstring exeName;
  std::optional<DWORD> exitCode;  // unknown when it ended before it was seen
  // As Windows tells them: 32 or 64, the file it runs (empty when either is
  // unknown, as for a process that ended before it was seen).
  int bits = 0;
  std::wstring imagePath;
};

struct RunResult {
  std::optional<DWORD> exitCode;         // of the process the test started
  std::vector<ProcessRecord> processes;  // the started one first, then in order of discovery
  std::vector<Box> boxes;                // in the order they came up
  std::vector<FormObservation> forms;
  bool timedOut = false;

  // Exit codes of the further copies of the program (same file name).
  std::vector<std::optional<DWORD>> CopyExitCodes() const;
  bool AnyFormVisible() const;
  bool AnyFormVisibleOnScreen() const;
};

// Chooses the button for a box; nullopt means the box was not expected.
using BoxAnswerer = std::function<std::optional<int>(const Box&)>;

enum class WaitFor {
  AllProcesses,   // every process of the tree, scripts and commands included
  ProgramCopies,  // the started process and every copy of the program
};

struct RunOptions {
  std::wstring arguments;
  // Answers for the boxes, in the order they come up; when used up, `answerer`
  // is asked; a box that neither answers fails the test.
  std::deque<int> answers;
  BoxAnswerer answerer;
  std::chrono::milliseconds timeout{30000};
  WaitFor waitFor = WaitFor::AllProcesses;
  // Added to (or replacing in) the environment the program starts with, and
  // so that of the programs it starts (for the stand-in program: E2E_EXIT_CODE,
  // E2E_SLEEP_MS). E2E_RECORD always names the installation's record file;
  // TEMP and TMP name the installation's TempFolder() unless given here.
  std::vector<std::pair<std::wstring, std::wstring>> environment;
  // Called once, as soon as the started process and every copy of the program
  // have exited, before the run waits for what they left running (the
  // self-removal script waits two seconds before it deletes anything): the
  // moment to look at the machine as the program left it.
  std::function<void()> afterProgramExit;
  // Current folder of the program; the test's scratch folder when empty.
  std::wstring workingFolder;
  // How many copies of the program are started at once, each with these
  // arguments and environment: the first is the run's own (exitCode), the
  // others come first among the further copies (CopyExitCodes).
  int startedAtOnce = 1;
};

// Runs the installation's program. Unexpected boxes, boxes answered with a
// button they lack and a timeout are reported as test failures; a run that
// times out has its processes ended.
RunResult RunUninstall(const Installation& installation, RunOptions options);
RunResult RunUninstall(const Installation& installation, std::wstring arguments,
                       std::deque<int> answers = {});

// Posts a message to the main window (class TForm1) of the process that shows
// `box`, as the window's close box or another program would: for an answerer
// that acts on the window while the box is open, before it answers.
void PostToMainWindow(const Box& box, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// The box that ends a shown second stage when nothing stayed behind and no
// address is configured: [Messages] 2, by default this text.
inline constexpr wchar_t kSuccessText[] = L"Uninstall successful.";
// Expects that box: OK alone, the information icon, owned by the main
// window, titled `title`.
void ExpectSuccessBox(const Box& box, const std::wstring& title, const std::wstring& text = kSuccessText);

// Test output.
const char* IconName(std::optional<BoxIcon> icon);
// The lines of the log at `log`, as they stand, that hold `part`; a
// HarnessError when there is no log.
std::vector<std::string> LogLinesWith(const std::wstring& log, const std::string& part);

std::string Describe(const Box& box);
std::string Describe(const RunResult& result);

}  // namespace e2e
