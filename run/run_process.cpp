#include "run/run_process.h"

#include "run/run_log.h"
#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/platform.h"
#include "system/process_control.h"
#include "system/process_runner.h"

namespace {

bool StartAndKeepExitCode(const Text& program, const Text& parameters, uint16_t show, bool elevated,
                          WaitMethod how) {
  // The program may run for long: what the log holds so far is written first.
  const ProgramRun run = StartAndWait(program, parameters, show, elevated, how, FlushRunLog);
  State().ExitCodeText = run.exit_code ? DecimalText(*run.exit_code) : Text(u"-1");
  return run.started;
}

}  // namespace

bool RunProcess(const Text& program, const Text& parameters, uint16_t show, bool wait, bool elevated) {
  if (!wait) return StartProgram(program, parameters, show, elevated);
  return StartAndKeepExitCode(
      program, parameters, show, elevated,
      State().WaitForObject ? WaitMethod::AnsweringSentMessages : WaitMethod::ProcessingMessages);
}

LogResult LogOfStart(bool accepted, bool waited) {
  if (!accepted) return LogResult::Failed();
  return waited ? LogResult::Ran(State().ExitCodeText) : LogResult::Started();
}

LogResult LogOfTool(bool accepted) {
  LogResult result = LogOfStart(accepted, true);
  result.counts_exit_code = true;
  return result;
}

std::optional<PassOver> RefusedStart(const Text& program, bool wait, std::unique_ptr<HeldPlace>& held) {
  std::optional<PassOver> why = WhyNotLoadOrStart(program, held);
  // The run goes on as when the program cannot be started.
  if (why && wait) State().ExitCodeText = u"-1";
  return why;
}

bool RunProcessToItsEnd(const Text& program, const Text& parameters, uint16_t show, bool elevated) {
  return StartAndKeepExitCode(program, parameters, show, elevated, WaitMethod::AnsweringSentMessages);
}

bool IsExeRunning(const Text& path) {
  State().FoundProcessId = FindProcessByExe(path);
  return State().FoundProcessId != -1;
}

bool EndFoundProcess(const Text& program) {
  const int32_t id = State().FoundProcessId;
  // Found by its file name, the process may run another folder's program of
  // that name: the log names the one that is ended, as the system names it.
  // Where the system does not tell, the name that was looked for.
  Text ended_program;
  if (Logging()) ended_program = Sys().ProcessImagePath(id).value_or(FileNamePart(program));
  const bool ended = KillProcess(id);
  LogAction(u"end process", ended_program + u" (process " + DecimalText(id) + u")",
            ended ? LogResult::Done() : LogResult::Failed());
  return ended;
}
