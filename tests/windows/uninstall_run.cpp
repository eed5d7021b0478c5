#include "uninstall_run.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "hook/form_report.h"
#include "hook_host.h"
#include "process_start.h"

namespace e2e {

std::vector<int> Box::ButtonIds() const {
  std::vector<int> ids;
  for (const BoxButton& button : buttons) ids.push_back(button.id);
  return ids;
}

std::vector<std::optional<DWORD>> RunResult::CopyExitCodes() const {
  std::vector<std::optional<DWORD>> codes;
  if (processes.empty()) return codes;
  for (size_t i = 1; i < processes.size(); ++i) {
    if (SameTextIgnoringCase(processes[i].exeName, processes.front().exeName))
      codes.push_back(processes[i].exitCode);
  }
  return codes;
}

bool RunResult::AnyFormVisible() const {
  return std::any_of(forms.begin(), forms.end(),
                     [](const FormObservation& form) { return form.everVisible; });
}

bool RunResult::AnyFormVisibleOnScreen() const {
  return std::any_of(forms.begin(), forms.end(),
                     [](const FormObservation& form) { return form.everVisibleOnScreen; });
}

namespace {

// A callback of EnumWindows and EnumChildWindows, with the calling convention
// they call it with (which a lambda lacks on 32-bit Windows).
BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(&AddWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kFormClass = kFormClassName;
constexpr wchar_t kBoxClass[] = L"#32770";
constexpr UINT kMessageTimeoutMs = 200;
// A click is repeated when the box is still there this long after it.
constexpr std::chrono::milliseconds kRepeatClick{1000};

// With E2E_TRACE set, the monitor tells on the error stream what it sees.
Clock::time_point traceStart = Clock::now();

void Trace(const std::string& text) {
  static const bool enabled = GetEnvironmentVariableW(L"E2E_TRACE", nullptr, 0) > 0;
  if (!enabled) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - traceStart).count();
  std::fprintf(stderr, "[e2e %6lld ms] %s\n", static_cast<long long>(elapsed), text.c_str());
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  return std::wstring(name, static_cast<size_t>(std::max(length, 0)));
}

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

DWORD ProcessOf(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return processId;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::wstring BuildEnvironment(const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
  // Names compare ignoring case; keep the inherited ones unless changed.
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring text = entry;
    const size_t equals = text.find(L'=', 1);
    const std::wstring name = text.substr(0, equals);
    const bool changed = std::any_of(changes.begin(), changes.end(), [&](const auto& change) {
      return SameTextIgnoringCase(change.first, name);
    });
    if (!changed) entries.push_back(text);
  }
  if (block != nullptr) FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) entries.push_back(name + L"=" + value);
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::wstring result;
  for (const std::wstring& entry : entries) {
    result += entry;
    result.push_back(L'\0');
  }
  result.push_back(L'\0');
  return result;
}

class Monitor {
 public:
  Monitor(const Installation& installation, RunOptions& options)
      : installation_(installation),
        options_(options),
        programName_(FileNameOf(installation.ProgramPath())) {}

  RunResult Run() {
    TakePreexistingProcesses();
    traceStart = Clock::now();
    active_ = this;
    try {
      OpenObserver();
      Start();
    } catch (...) {
      CloseObserver();
      active_ = nullptr;
      throw;
    }
    Trace("started " + Utf8(options_.arguments));
    const Clock::time_point deadline = Clock::now() + options_.timeout;
    try {
      for (;;) {
        PumpMessages();
        RefreshProcesses();
        ScanWindows();
        if (options_.afterProgramExit && !programExitSeen_ && ProgramCopiesExited()) {
          RefreshProcesses();  // what the program started in its last moments
          programExitSeen_ = true;
          Trace("program copies exited");
          options_.afterProgramExit();
        }
        if (AllExited()) {
          RefreshProcesses();  // a copy started just before its parent ended
          if (AllExited()) {
            Trace("all exited");
            break;
          }
        }
        if (Clock::now() > deadline) {
          result_.timedOut = true;
          EndEverything();
          break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      }
    } catch (...) {
      // A failing answerer: leave nothing running behind.
      EndEverything();
      CloseObserver();
      active_ = nullptr;
      throw;
    }
    PumpMessages();  // reports sent in the last moments
    NotePendingReports();
    CloseObserver();
    active_ = nullptr;
    Collect();
    Report();
    return std::move(result_);
  }

 private:
  struct Watched {
    ProcessRecord record;
    UniqueHandle handle;
  };
  struct Busy {
    explicit Busy(Monitor& monitor) : monitor_(monitor) { ++monitor_.busy_; }
    ~Busy() { --monitor_.busy_; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    Monitor& monitor_;
  };
  struct AnsweredBox {
    Clock::time_point at;
    int id = 0;
    HWND button = nullptr;
  };

  // The window hook runs inside the watched programs and reports each change
  // of their main window to a message-only window here: polling alone misses
  // a window that is shown for a few milliseconds. A 32-bit program under
  // test gets the 32-bit hook, which this program, when it is a 64-bit one,
  // cannot set itself; its own would only stand in the 32-bit hook's way (a
  // hook that Wine cannot load into a process ends the chain there).
  void OpenObserver() {
    static const ATOM observerClass = [] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = &Monitor::ObserverProcedure;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = kObserverClass;
      return RegisterClassW(&windowClass);
    }();
    if (observerClass == 0) FailWithLastError(L"register the observer window class");
    observer_ = CreateWindowExW(0, kObserverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (observer_ == nullptr) FailWithLastError(L"create the observer window");
    if (sizeof(void*) == 8 && ProgramBits() == 32) {
      Set32BitHook();
      hook32_ = true;
      return;
    }
    static const HMODULE hookDll = LoadLibraryW(HookDllPath().c_str());
    if (hookDll == nullptr) FailWithLastError(L"load the window hook " + HookDllPath());
    const auto procedure =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hookDll, "E2EAfterMessage")));
    if (procedure == nullptr) FailWithLastError(L"find the hook procedure in " + HookDllPath());
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, procedure, hookDll, 0);
    if (hook_ == nullptr) FailWithLastError(L"set the window hook");
  }

  void CloseObserver() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    if (hook32_) Remove32BitHook();
    hook32_ = false;
    if (observer_ != nullptr) DestroyWindow(observer_);
    observer_ = nullptr;
  }

  static LRESULT CALLBACK ObserverProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (data != nullptr && data->dwData == kFormReportTag && data->cbData == sizeof(FormReport) &&
          active_ != nullptr) {
        // No exception may leave a window procedure.
        try {
          active_->OnFormReport(*static_cast<const FormReport*>(data->lpData));
        } catch (...) {
        }
        return TRUE;
      }
      if (data != nullptr && data->dwData == kBoxReportTag && data->cbData == sizeof(BoxReport) &&
          active_ != nullptr) {
        const auto* report = static_cast<const BoxReport*>(data->lpData);
        active_->boxIcons_[reinterpret_cast<HWND>(static_cast<uintptr_t>(report->box))] = report->icon;
        return TRUE;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void OnFormReport(const FormReport& report) {
    // Reports are noted in the order they were sent; one that arrives while a
    // window is being looked at waits for the look to end.
    pendingReports_.push_back(report);
    if (busy_ == 0) NotePendingReports();
  }

  void NotePendingReports() {
    Busy busy(*this);
    while (!pendingReports_.empty()) {
      const FormReport report = pendingReports_.front();
      pendingReports_.erase(pendingReports_.begin());
      if (!IsWatched(report.processId)) RefreshProcesses();
      if (!IsWatched(report.processId)) continue;
      WindowState state;
      state.caption.assign(report.caption, wcsnlen(report.caption, std::size(report.caption)));
      state.rect = RECT{report.left, report.top, report.right, report.bottom};
      state.client = SIZE{report.clientWidth, report.clientHeight};
      state.visible = report.visible != 0;
      if (report.progress >= 0) state.progress = report.progress;
      Note(reinterpret_cast<HWND>(static_cast<uintptr_t>(report.window)), report.processId, state, true);
    }
  }

  void TakePreexistingProcesses() {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) FailWithLastError(L"process snapshot");
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry))
      preexisting_.insert(entry.th32ProcessID);
  }

  void Start() {
    const std::wstring program = installation_.ProgramPath();
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!options_.arguments.empty()) commandLine += L" " + options_.arguments;
    auto environmentChanges = options_.environment;
    environmentChanges.insert(environmentChanges.begin(), {L"E2E_RECORD", installation_.RecordFile()});
    for (const wchar_t* name : {L"TEMP", L"TMP"}) {
      const bool given =
          std::any_of(options_.environment.begin(), options_.environment.end(),
                      [&](const auto& change) { return SameTextIgnoringCase(change.first, name); });
      if (!given) environmentChanges.emplace_back(name, installation_.TempFolder());
    }
    std::wstring environment = BuildEnvironment(environmentChanges);
    const std::wstring folder =
        options_.workingFolder.empty() ? installation_.Scratch() : options_.workingFolder;
    for (int copy = 0; copy < std::max(options_.startedAtOnce, 1); ++copy) {
      StartedProcess started = StartProcess(program, commandLine, &environment, folder);
      Watched watched;
      watched.record.processId = started.processId;
      watched.record.parentId = GetCurrentProcessId();
      watched.record.exeName = programName_;
      watched.handle = std::move(started.process);
      NoteImage(watched);
      watched_.push_back(std::move(watched));
    }
  }

  // Which file a process runs, and for which bitness.
  static void NoteImage(Watched& watched) {
    if (!watched.handle) return;
    BOOL wow64 = FALSE;
    if (IsWow64Process(watched.handle.Get(), &wow64))
      watched.record.bits = (wow64 || !WindowsIs64Bit()) ? 32 : 64;
    std::wstring path(32768, L'\0');
    auto length = static_cast<DWORD>(path.size());
    if (QueryFullProcessImageNameW(watched.handle.Get(), 0, path.data(), &length)) {
      path.resize(length);
      watched.record.imagePath = path;
    }
  }

  Watched* Find(DWORD processId) {
    for (Watched& watched : watched_) {
      if (watched.record.processId == processId) return &watched;
    }
    return nullptr;
  }

  bool IsWatched(DWORD processId) const {
    return std::any_of(watched_.begin(), watched_.end(),
                       [&](const Watched& watched) { return watched.record.processId == processId; });
  }

  void RefreshProcesses() {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    std::set<DWORD> present;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
      present.insert(entry.th32ProcessID);
      if (Watched* known = Find(entry.th32ProcessID)) {
        // A process that was just being created may have been listed without its name.
        if (known->record.exeName.empty()) known->record.exeName = entry.szExeFile;
        if (known->record.imagePath.empty()) NoteImage(*known);
        continue;
      }
      if (preexisting_.count(entry.th32ProcessID) != 0) continue;
      // The program relaunches itself through the shell, so a copy is known by
      // its file name as well as by its parent.
      if (!IsWatched(entry.th32ParentProcessID) && !SameTextIgnoringCase(entry.szExeFile, programName_))
        continue;
      Watched watched;
      watched.record.processId = entry.th32ProcessID;
      watched.record.parentId = entry.th32ParentProcessID;
      watched.record.exeName = entry.szExeFile;
      // Holding the handle also keeps the id from being given to another process.
      watched.handle = UniqueHandle(OpenProcess(
          PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
      NoteImage(watched);
      Trace("process " + std::to_string(watched.record.processId) + " " + Utf8(watched.record.exeName) +
            " parent " + std::to_string(watched.record.parentId));
      watched_.push_back(std::move(watched));
    }
    // An id that was in use before the run and has been freed may come back
    // for a process of the run.
    for (auto id = preexisting_.begin(); id != preexisting_.end();)
      id = present.count(*id) ? std::next(id) : preexisting_.erase(id);
    lastPresent_ = std::move(present);
  }

  bool Exited(const Watched& watched) const {
    if (watched.handle) return WaitForSingleObject(watched.handle.Get(), 0) == WAIT_OBJECT_0;
    return lastPresent_.count(watched.record.processId) == 0;
  }

  bool IsProgramCopy(const Watched& watched) const {
    return &watched == &watched_.front() || SameTextIgnoringCase(watched.record.exeName, programName_);
  }

  bool ProgramCopiesExited() const {
    return std::all_of(watched_.begin(), watched_.end(),
                       [&](const Watched& watched) { return !IsProgramCopy(watched) || Exited(watched); });
  }

  bool AllExited() const {
    if (options_.waitFor == WaitFor::ProgramCopies) return ProgramCopiesExited();
    return std::all_of(watched_.begin(), watched_.end(),
                       [&](const Watched& watched) { return Exited(watched); });
  }

  void EndEverything() {
    for (const Watched& watched : watched_) {
      if (watched.handle && !Exited(watched)) TerminateProcess(watched.handle.Get(), 0xDEAD);
    }
    for (const Watched& watched : watched_) {
      if (watched.handle) WaitForSingleObject(watched.handle.Get(), 5000);
    }
  }

  void Collect() {
    for (const Watched& watched : watched_) {
      ProcessRecord record = watched.record;
      DWORD code = 0;
      if (watched.handle && Exited(watched) && GetExitCodeProcess(watched.handle.Get(), &code))
        record.exitCode = code;
      result_.processes.push_back(record);
    }
    result_.exitCode = result_.processes.front().exitCode;
  }

  void Report() {
    if (result_.timedOut)
      ADD_FAILURE() << "the run of " << Utf8(installation_.ProgramPath()) << " " << Utf8(options_.arguments)
                    << " did not end within " << options_.timeout.count()
                    << " ms; its processes were ended.\n"
                    << Describe(result_);
    if (!options_.answers.empty())
      ADD_FAILURE() << options_.answers.size()
                    << " scripted answer(s) left unused: fewer boxes than expected.\n"
                    << Describe(result_);
  }

  static void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // --- Windows -----------------------------------------------------------------

  void ScanWindows() {
    NotePendingReports();
    Busy busy(*this);
    for (HWND window : TopLevelWindows()) {
      const DWORD processId = ProcessOf(window);
      if (!IsWatched(processId)) continue;
      const std::wstring windowClass = ClassOf(window);
      if (windowClass == kFormClass)
        ObserveForm(window, processId);
      else if (windowClass == kBoxClass)
        HandleBox(window, processId);
    }
  }

  struct WindowState {
    std::wstring caption;
    RECT rect{};
    SIZE client{};
    bool visible = false;
    std::optional<int> progress;
  };

  // Notes a state of a main window, as reported from inside the program or as
  // seen from outside. Once reports come in, they alone make up the window's
  // history: a look from outside cannot tell where it falls between them.
  FormObservation& Note(HWND window, DWORD processId, const WindowState& state, bool reported) {
    auto known = forms_.find(window);
    if (known == forms_.end()) {
      result_.forms.push_back(FormObservation{});
      result_.forms.back().processId = processId;
      known = forms_.emplace(window, result_.forms.size() - 1).first;
    }
    FormObservation& form = result_.forms[known->second];
    if (!reported && reportedForms_.count(window) != 0) return form;
    if (reported && reportedForms_.insert(window).second) {
      form.captions.clear();
      form.rects.clear();
      form.progress.clear();
      form.firstVisibleRect.reset();
      form.captionWhenShown.clear();
    }
    const bool first = form.captions.empty();
    if (first || form.captions.back() != state.caption) form.captions.push_back(state.caption);
    if (form.rects.empty() || !SameRect(form.rects.back(), state.rect)) form.rects.push_back(state.rect);
    form.clientSize = state.client;
    if (first || state.visible != form.visibleAtLastLook)
      Trace("main window " + std::to_string(reinterpret_cast<uintptr_t>(window)) +
            (state.visible ? " shown" : " hidden") + " at " + std::to_string(state.rect.left) + "," +
            std::to_string(state.rect.top) + " \"" + Utf8(state.caption) + "\"");
    form.visibleAtLastLook = state.visible;
    if (state.visible) {
      form.everVisible = true;
      if (!form.firstVisibleRect) {
        form.firstVisibleRect = state.rect;
        form.captionWhenShown = state.caption;
      }
      const bool onScreen = state.rect.right > 0 && state.rect.bottom > 0 &&
                            state.rect.left < Machine::ScreenWidth() &&
                            state.rect.top < Machine::ScreenHeight();
      if (onScreen) form.everVisibleOnScreen = true;
    }
    if (state.progress && (form.progress.empty() || form.progress.back() != *state.progress)) {
      form.progress.push_back(*state.progress);
      Trace("progress " + std::to_string(*state.progress));
    }
    return form;
  }

  static WindowState ReadState(HWND window) {
    WindowState state;
    state.caption = TextOf(window);
    GetWindowRect(window, &state.rect);
    RECT client{};
    GetClientRect(window, &client);
    state.client = SIZE{client.right - client.left, client.bottom - client.top};
    state.visible = IsWindowVisible(window) != FALSE;
    if (HWND bar = FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr)) {
      DWORD_PTR position = 0;
      if (SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &position))
        state.progress = static_cast<int>(position);
    }
    return state;
  }

  // Looks at a main window from outside.
  void ObserveForm(HWND window, DWORD processId) {
    if (IsWindow(window)) Note(window, processId, ReadState(window), false);
  }

  Box ReadBox(HWND window, DWORD processId) {
    Box box;
    box.processId = processId;
    box.title = TextOf(window);
    if (auto icon = boxIcons_.find(window); icon != boxIcons_.end()) box.icon = icon->second;
    box.topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (HWND owner = GetWindow(window, GW_OWNER)) {
      box.ownerClass = ClassOf(owner);
      box.owner = box.ownerClass == kFormClass ? BoxOwner::MainWindow : BoxOwner::Other;
    }
    std::vector<HWND> children;
    EnumChildWindows(window, &AddWindow, reinterpret_cast<LPARAM>(&children));
    bool haveText = false;
    std::vector<std::pair<RECT, HWND>> buttons;
    int styledDefault = 0;
    for (HWND child : children) {
      if (GetParent(child) != window) continue;
      const std::wstring childClass = ClassOf(child);
      const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
      if (SameTextIgnoringCase(childClass, L"Static")) {
        if ((style & SS_TYPEMASK) == SS_ICON || haveText) continue;
        box.text = TextOf(child);
        haveText = true;
      } else if (SameTextIgnoringCase(childClass, L"Button") && IsWindowVisible(child)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        buttons.emplace_back(rect, child);
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) styledDefault = GetDlgCtrlID(child);
      }
    }
    std::sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) {
      return a.first.top != b.first.top ? a.first.top < b.first.top : a.first.left < b.first.left;
    });
    for (const auto& [rect, button] : buttons)
      box.buttons.push_back(BoxButton{GetDlgCtrlID(button), TextOf(button)});
    // The button styled as default push button is the default. Wine's boxes
    // do not set the dialog's default id (it stays IDOK, also in a box without
    // an OK button), so that id counts only when no button carries the style.
    box.defaultButton = styledDefault;
    DWORD_PTR defaultId = 0;
    const auto ids = box.ButtonIds();
    if (styledDefault == 0 &&
        SendMessageTimeoutW(window, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &defaultId) &&
        HIWORD(defaultId) == DC_HASDEFID && std::find(ids.begin(), ids.end(), LOWORD(defaultId)) != ids.end())
      box.defaultButton = LOWORD(defaultId);
    for (const auto& [form, index] : forms_) {
      if (result_.forms[index].processId != processId || !IsWindow(form)) continue;
      const WindowState state = ReadState(form);
      box.mainCaption = state.caption;
      box.mainProgress = state.progress;
      box.mainVisible = state.visible;
    }
    return box;
  }

  HWND ButtonWithId(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button != nullptr && IsWindowVisible(button) ? button : nullptr;
  }

  void HandleBox(HWND window, DWORD processId) {
    if (auto answered = answered_.find(window); answered != answered_.end()) {
      // A click that got lost is sent again.
      if (Clock::now() - answered->second.at > kRepeatClick) {
        Trace("click again");
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(answered->second.id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(answered->second.button));
        answered->second.at = Clock::now();
      }
      return;
    }
    if (!IsWindowVisible(window)) return;  // still being set up
    Box box = ReadBox(window, processId);
    Trace("box \"" + Utf8(box.text) + "\"");
    if (box.buttons.empty()) return;
    if (!box.mainCaption) {
      // The main window may not have been seen yet: look for it.
      ScanFormsOf(processId);
      box = ReadBox(window, processId);
    }
    std::optional<int> chosen;
    if (!options_.answers.empty()) {
      chosen = options_.answers.front();
      options_.answers.pop_front();
    } else if (options_.answerer) {
      chosen = options_.answerer(box);
    }
    const auto ids = box.ButtonIds();
    const bool valid = chosen && std::find(ids.begin(), ids.end(), *chosen) != ids.end();
    if (valid) {
      box.answer = *chosen;
      box.scripted = true;
    } else {
      // Close it the way a user who wants out would: Cancel, else the default.
      if (std::find(ids.begin(), ids.end(), static_cast<int>(IDCANCEL)) != ids.end())
        box.answer = IDCANCEL;
      else if (box.defaultButton != 0)
        box.answer = box.defaultButton;
      else
        box.answer = ids.front();
      if (chosen)
        ADD_FAILURE() << "the scripted answer " << *chosen << " is not a button of this box:\n"
                      << Describe(box);
      else
        ADD_FAILURE() << "unexpected message box:\n" << Describe(box);
    }
    HWND button = ButtonWithId(window, box.answer);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(box.answer, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    answered_[window] = AnsweredBox{Clock::now(), box.answer, button};
    result_.boxes.push_back(std::move(box));
  }

  void ScanFormsOf(DWORD processId) {
    for (HWND window : TopLevelWindows()) {
      if (ProcessOf(window) == processId && ClassOf(window) == kFormClass) ObserveForm(window, processId);
    }
  }

  static Monitor* active_;

  const Installation& installation_;
  RunOptions& options_;
  const std::wstring programName_;
  std::set<DWORD> preexisting_;
  std::set<DWORD> lastPresent_;
  std::vector<Watched> watched_;
  std::map<HWND, size_t> forms_;
  std::set<HWND> reportedForms_;
  std::map<HWND, AnsweredBox> answered_;
  std::map<HWND, BoxIcon> boxIcons_;
  RunResult result_;
  int busy_ = 0;
  bool programExitSeen_ = false;
  std::vector<FormReport> pendingReports_;
  HWND observer_ = nullptr;
  HHOOK hook_ = nullptr;
  bool hook32_ = false;
};

Monitor* Monitor::active_ = nullptr;

std::string ButtonName(int id) {
  switch (id) {
    case kOk:
      return "OK";
    case kCancel:
      return "Cancel";
    case kAbort:
      return "Abort";
    case kRetry:
      return "Retry";
    case kIgnore:
      return "Ignore";
    case kYes:
      return "Yes";
    case kNo:
      return "No";
    default:
      return std::to_string(id);
  }
}

}  // namespace

RunResult RunUninstall(const Installation& installation, RunOptions options) {
  Monitor monitor(installation, options);
  return monitor.Run();
}

RunResult RunUninstall(const Installation& installation, std::wstring arguments, std::deque<int> answers) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.answers = std::move(answers);
  return RunUninstall(installation, std::move(options));
}

void PostToMainWindow(const Box& box, UINT message, WPARAM wParam, LPARAM lParam) {
  for (HWND window : TopLevelWindows()) {
    if (ProcessOf(window) != box.processId || ClassOf(window) != kFormClass) continue;
    if (!PostMessageW(window, message, wParam, lParam)) FailWithLastError(L"post to the main window");
    return;
  }
  throw HarnessError("no main window in process " + std::to_string(box.processId));
}

void ExpectSuccessBox(const Box& box, const std::wstring& title, const std::wstring& text) {
  EXPECT_EQ(box.owner, BoxOwner::MainWindow) << Describe(box);
  EXPECT_EQ(box.icon, BoxIcon::Information) << Describe(box);
  EXPECT_EQ(box.title, title) << Describe(box);
  EXPECT_EQ(box.text, text) << Describe(box);
  EXPECT_EQ(box.ButtonIds(), std::vector<int>{kOk}) << Describe(box);
}

const char* IconName(std::optional<BoxIcon> icon) {
  if (!icon) return "icon not reported";
  switch (*icon) {
    case BoxIcon::None:
      return "no icon";
    case BoxIcon::Error:
      return "error icon";
    case BoxIcon::Question:
      return "question icon";
    case BoxIcon::Warning:
      return "warning icon";
    case BoxIcon::Information:
      return "information icon";
    case BoxIcon::Other:
      break;
  }
  return "another icon";
}

std::string Describe(const Box& box) {
  std::string text = "  box of process " + std::to_string(box.processId) + ", owner ";
  text += box.owner == BoxOwner::None         ? "none"
          : box.owner == BoxOwner::MainWindow ? "main window"
                                              : Utf8(box.ownerClass);
  text += box.topmost ? ", topmost" : ", not topmost";
  text += std::string(", ") + IconName(box.icon);
  text += "\n    title \"" + Utf8(box.title) + "\"\n    text \"" + Utf8(box.text) + "\"\n    buttons";
  for (const BoxButton& button : box.buttons) {
    text += " " + ButtonName(button.id);
    if (button.id == box.defaultButton) text += "(default)";
  }
  text += "\n    answered " + ButtonName(box.answer) + (box.scripted ? "" : " (not scripted)") + "\n";
  return text;
}

std::string Describe(const RunResult& result) {
  std::string text = "run: exit code ";
  text += result.exitCode ? std::to_string(*result.exitCode) : std::string("unknown");
  text += result.timedOut ? ", timed out\n" : "\n";
  for (const ProcessRecord& process : result.processes) {
    text += "  process " + std::to_string(process.processId) + " " + Utf8(process.exeName) + " (parent " +
            std::to_string(process.parentId) + ") exit code " +
            (process.exitCode ? std::to_string(*process.exitCode) : std::string("unknown"));
    if (process.bits != 0) text += ", " + std::to_string(process.bits) + "-bit " + Utf8(process.imagePath);
    text += "\n";
  }
  for (const Box& box : result.boxes) text += Describe(box);
  for (const FormObservation& form : result.forms) {
    text += "  main window of process " + std::to_string(form.processId) + ": captions";
    for (const std::wstring& caption : form.captions) text += " \"" + Utf8(caption) + "\"";
    text += form.everVisible ? ", shown" : ", never shown";
    text += form.everVisibleOnScreen ? " on the screen" : "";
    if (!form.rects.empty()) {
      const RECT& rect = form.rects.back();
      text += ", at " + std::to_string(rect.left) + "," + std::to_string(rect.top) + " size " +
              std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
    }
    text += ", client " + std::to_string(form.clientSize.cx) + "x" + std::to_string(form.clientSize.cy);
    if (!form.progress.empty()) {
      text += ", progress";
      for (int position : form.progress) text += " " + std::to_string(position);
    }
    text += "\n";
  }
  return text;
}

std::vector<std::string> LogLinesWith(const std::wstring& log, const std::string& part) {
  std::vector<std::string> lines;
  const std::optional<std::string> bytes = Machine::ReadBytes(log);
  if (!bytes) throw HarnessError("no log at " + Utf8(log));
  for (size_t begin = 0; begin < bytes->size();) {
    const size_t end = std::min(bytes->find("\r\n", begin), bytes->size());
    const std::string line = bytes->substr(begin, end - begin);
    if (line.find(part) != std::string::npos) lines.push_back(line);
    begin = end + 2;
  }
  return lines;
}

}  // namespace e2e
