#include "app/settings_command.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "commands/command_launcher.h"
#include "config/settings.h"
#include "run/log_targets.h"
#include "run/message_box.h"
#include "run/placeholders.h"
#include "run/run_log.h"
#include "run/run_process.h"
#include "run/run_state.h"
#include "system/paths.h"
#include "system/platform.h"

namespace {

constexpr uint32_t kSettingsQuestionStyle = mb::YesNo | mb::IconQuestion | mb::DefButton2;

}  // namespace

void RunSettingsCommand() {
  if (State().Reinstall) return;
  const Text command = TrimControlAndBlanks(ReadText(GeneralSetting::UninstallSettingsCommand));
  if (command.empty()) return;
  LogPhase(u"UninstallSettingsCommand", u"UninstallSettingsCommand");
  if (!State().Silent) {
    const Text question = ExpandPlaceholders(Config().ReadString(u"Messages", u"7", u""));
    if (ShowBox(BoxOwner::MainWindow, question, Sys().ApplicationTitle(), kSettingsQuestionStyle) !=
        mb::IdYes)
      return;
  }
  const Text program = SpecialFolderPath(kSystemFolder) + u"\\cmd.exe";
  const Text expanded = ExpandPlaceholders(command);
  const Text parameters = Text(u"/C ") + expanded;
  // The program cmd starts for it runs with this run's rights: it is checked
  // and held as a command entry's program is.
  const Text started_by_cmd = ProgramCmdStarts(expanded);
  std::unique_ptr<HeldPlace> held;
  if (!started_by_cmd.empty() && Sys().FileExists(LongPath(started_by_cmd))) {
    if (const std::optional<PassOver> why = RefusedStart(started_by_cmd, true, held)) {
      LogAction(u"run", CommandLineTarget(program, parameters, false), LogResult::PassedOver(*why));
      return;
    }
  }
  const ProgramRun run = RunProcess(program, parameters, kShowNormal, true, false);
  LogAction(u"run", CommandLineTarget(program, parameters, false), LogOfTool(run));
}
