#include "removal/close_application.h"

#include <cstdint>
#include <optional>

#include "config/settings.h"
#include "run/message_box.h"
#include "run/placeholders.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/run_state.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

constexpr uint32_t kQuestionStyle = mb::AbortRetryIgnore | mb::IconWarning | mb::DefButton2 | mb::Topmost;

enum class Next { MainProgram, Done };

// Ends the process found for `program` after the user's answer; Abort gives
// up the whole uninstall. Returns where to go on.
Next Answer(int answer, int32_t found, const Text& program) {
  switch (answer) {
    case mb::IdAbort:
      EndProcessNow(1, kRunningProgramAbortCause);
    case mb::IdRetry:
      return Next::MainProgram;
    case mb::IdIgnore:
      EndFoundProcess(found, program);
      return Next::Done;
    default:
      return Next::Done;
  }
}

// The main program: true to look at it again (Retry).
bool CheckMainProgram(const Text& main_exe) {
  if (!ReadTruth(GeneralSetting::CloseMainExe) || main_exe.empty() || !Sys().FileExists(LongPath(main_exe)))
    return false;
  const std::optional<int32_t> found = IsExeRunning(main_exe);
  if (!found) return false;
  if (State().Silent) {
    EndFoundProcess(*found, main_exe);
    return false;
  }
  return Answer(AskAboutRunningProgram(ReadText(GeneralSetting::AppName)), *found, main_exe) ==
         Next::MainProgram;
}

// The further program: true to start again from the main program (Retry).
bool CheckFurtherProgram() {
  const Text other = ReadText(GeneralSetting::CloseApp);
  if (other.empty()) return false;
  const std::optional<int32_t> found = IsExeRunning(other);
  if (!found) return false;
  Text name = ReadText(GeneralSetting::CloseAppName);
  if (name.empty()) name = other;
  if (State().Silent || ReadTruth(GeneralSetting::ForceCloseApp)) {
    EndFoundProcess(*found, other);
    return false;
  }
  return Answer(AskAboutRunningProgram(name), *found, other) == Next::MainProgram;
}

}  // namespace

int AskAboutRunningProgram(const Text& name) {
  const Text question = Config().ReadString(u"Messages", u"4", u"");
  const Text text = ExpandPlaceholders(ReplaceAllIgnoringAsciiCase(question, u"%s", name));
  return ShowBox(BoxOwner::MainWindow, text, Sys().ApplicationTitle(), kQuestionStyle);
}

void CloseRunningApplication() {
  LogPhase(u"CloseApplication");
  const Text main_exe = IsSet(GeneralSetting::MainExe) ? ReadText(GeneralSetting::MainExe)
                                                       : ReadText(GeneralSetting::MainExecutable);
  do {
    while (CheckMainProgram(main_exe)) {
    }
  } while (CheckFurtherProgram());
}
