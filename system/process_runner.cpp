#include "system/process_runner.h"

#include "system/platform.h"

namespace {

// Gives the process handle back on every path.
class OwnedProcess {
 public:
  explicit OwnedProcess(ProcessHandle handle) : handle_(handle) {}
  ~OwnedProcess() {
    if (handle_ != 0) Sys().CloseProcess(handle_);
  }
  OwnedProcess(const OwnedProcess&) = delete;
  OwnedProcess& operator=(const OwnedProcess&) = delete;
  ProcessHandle Get() const { return handle_; }

 private:
  ProcessHandle handle_;
};

// Waits on the process itself, answering only the messages other programs
// send to the window: a program that sends a message to every window (as a
// setup program announcing a changed environment does) waits for this one's
// answer, and would wait for ever while this one waits for it. Everything
// else waits: the window neither repaints nor takes input meanwhile.
bool WaitAnsweringSentMessages(ProcessHandle process) {
  for (;;) {
    switch (Sys().WaitForProcessOrSentMessage(process)) {
      case WaitResult::Ended:
        return true;
      case WaitResult::MessageArrived:
        Sys().HandleSentMessages();
        break;
      case WaitResult::Failed:
        return false;
    }
  }
}

// Waits on the process itself while the window goes on handling its
// messages: no processor time is spent, and a program that ends with the
// code 259 is seen as ended all the same. The wait stops early when the
// application is terminating.
bool WaitProcessingMessages(ProcessHandle process) {
  for (;;) {
    Sys().ProcessMessages();
    if (Sys().Terminating()) return true;
    switch (Sys().WaitForProcessOrMessage(process)) {
      case WaitResult::Ended:
        return true;
      case WaitResult::MessageArrived:
        break;
      case WaitResult::Failed:
        return false;
    }
  }
}

}  // namespace

bool StartProgram(const Text& program, const Text& parameters, uint16_t show, bool elevated) {
  ProcessHandle none = 0;
  return Sys().ShellStart(program, parameters, show, elevated, false, none);
}

ProgramRun StartAndWait(const Text& program, const Text& parameters, uint16_t show, bool elevated,
                        WaitMethod how, const std::function<void()>& before_wait) {
  ProcessHandle handle = 0;
  if (!Sys().ShellStart(program, parameters, show, elevated, true, handle)) return {};
  OwnedProcess process(handle);
  before_wait();
  // The shell may hand the request to a program that already runs (a
  // document, an address) and give back no process: there is no exit code.
  ProgramRun run{true, std::nullopt};
  if (process.Get() == 0) return run;
  const bool ended = how == WaitMethod::AnsweringSentMessages ? WaitAnsweringSentMessages(process.Get())
                                                              : WaitProcessingMessages(process.Get());
  if (ended) run.exit_code = Sys().ProcessExitCode(process.Get());
  return run;
}

void ShortDelay() {
  // Volatile, so that the compiler keeps the empty loop.
  volatile int count = 0;
  while (count < 4097) count = count + 1;
}
