#include "run/run_process.h"

#include "run/run_log.h"
#include "run/run_state.h"
#include "run/trusted_places.h"
#include "system/platform.h"
#include "system/process_control.h"

namespace {

// The exit code as <ExitCode> shows it and the log gives it: "-1" for none.
Text ExitCodeWords(const std::optional<uint32_t>& exit_code) {
  return exit_code ? DecimalText(*exit_code) : Text(u"-1");
}

ProgramRun StartAndKeepExitCode(const Text& program, const Text& parameters, uint16_t show, bool elevated,
                                WaitMethod how) {
  // The program may run for long: what the log holds so far is written first.
  const ProgramRun run = StartAndWait(program, parameters, show, elevated, how, FlushRunLog);
  State().ExitCodeText = ExitCodeWords(run.exit_code);
  return run;
}

}  // namespace

ProgramRun RunProcess(const Text& program, const Text& parameters, uint16_t show, bool wait, bool elevated) {
  if (!wait) return ProgramRun{StartProgram(program, parameters, show, elevated), std::nullopt};
  return StartAndKeepExitCode(
      program, parameters, show, elevated,
      State().WaitForObject ? WaitMethod::AnsweringSentMessages : WaitMethod::ProcessingMessages);
}

LogResult LogOfStart(const ProgramRun& run, bool waited) {
  if (!run.started) return LogResult::Failed();
  return waited ? LogResult::Ran(ExitCodeWords(run.exit_code)) : LogResult::Started();
}

LogResult LogOfTool(const ProgramRun& run) {
  LogResult result = LogOfStart(run, true);
  result.counts_exit_code = true;
  return result;
}

std::optional<PassOver> RefusedStart(const Text& program, bool wait, std::unique_ptr<HeldPlace>& held) {
  std::optional<PassOver> why = WhyNotLoadOrStart(program, held);
  // The run goes on as when the program cannot be started.
  if (why && wait) State().ExitCodeText = ExitCodeWords(std::nullopt);
  return why;
}

ProgramRun RunProcessToItsEnd(const Text& program, const Text& parameters, uint16_t show, bool elevated) {
  return StartAndKeepExitCode(program, parameters, show, elevated, WaitMethod::AnsweringSentMessages);
}

std::optional<int32_t> IsExeRunning(const Text& path) {
  const int32_t id = FindProcessByExe(path);
  if (id == -1) return std::nullopt;
  return id;
}

bool EndFoundProcess(int32_t process_id, const Text& program) {
  // Found by its file name, the process may run another folder's program of
  // that name: the log names the one that is ended, as the system names it.
  // Where the system does not tell, the name that was looked for.
  Text ended_program;
  if (Logging()) ended_program = Sys().ProcessImagePath(process_id).value_or(FileNamePart(program));
  const bool ended = KillProcess(process_id);
  LogAction(u"end process", ended_program + u" (process " + DecimalText(process_id) + u")",
            ended ? LogResult::Done() : LogResult::Failed());
  return ended;
}
