#include "app/run_lock.h"

#include "config/settings.h"
#include "run/message_box.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "system/full_path.h"
#include "system/paths.h"

namespace {

constexpr uint32_t kAlreadyRunningStyle = mb::Ok | mb::IconWarning | mb::Topmost;

// The lock is looked for where runs of every session and SYSTEM's see it;
// where Windows lets this process have none there, in its own session's.
constexpr TextView kNamespaces[] = {u"Global\\", u"Local\\"};

struct RunLock {
  Text name;  // with its namespace
  LockOutcome outcome = LockOutcome::Refused;
};

// Why the lock of one namespace is not used, for the log.
Text WhyNotUsed(LockOutcome outcome) {
  if (outcome == LockOutcome::MadeByAnother)
    return u"not used: made by another user, who could hold it for ever";
  // Asked only while a log is kept: a run without one makes no further call.
  const SystemError error = Logging() ? Sys().LastError() : SystemError{};
  return u"not used: refused: " + DecimalText(error.code) + (error.text.empty() ? Text() : u" " + error.text);
}

RunLock FindRunLock(LockKeeping keeping, TextView action) {
  const Text name = RunLockName(State().ConfigPath);
  RunLock lock;
  for (TextView space : kNamespaces) {
    lock.name = Text(space) + name;
    lock.outcome = Sys().TakeNamedLock(lock.name, keeping);
    if (lock.outcome == LockOutcome::Taken || lock.outcome == LockOutcome::Held) return lock;
    LogAction(action, lock.name, LogResult::Plain(WhyNotUsed(lock.outcome)));
  }
  return lock;
}

}  // namespace

Text RunLockName(const Text& config_path) {
  const std::optional<Text> final_path = Sys().FinalPath(LongPath(config_path));
  const Text resolved =
      Sys().SystemUpper(FullPathName(final_path.value_or(config_path), Sys().CurrentFolder()));
  uint64_t hash = 0xCBF29CE484222325;  // FNV-1a over the UTF-16 code units
  for (char16_t unit : resolved) hash = (hash ^ unit) * 0x100000001B3;
  return u"Quarvel-Uninstall-" + HexText(hash);
}

void TakeRunLockOrStop(LockKeeping keeping) {
  const TextView action = keeping == LockKeeping::UntilProcessEnds ? u"take lock" : u"look at lock";
  LogPhase(u"Lock");
  const RunLock lock = FindRunLock(keeping, action);
  switch (lock.outcome) {
    case LockOutcome::Taken:
      LogAction(
          action, lock.name,
          keeping == LockKeeping::UntilProcessEnds ? LogResult::Done() : LogResult::Done(u"nobody holds it"));
      return;
    case LockOutcome::Held:
      break;
    default:
      LogAction(action, u"", LogResult::Plain(u"no lock to be had: the run goes on without one"));
      return;
  }
  LogAction(action, lock.name, LogResult::Plain(u"held by another run of this uninstall"));
  if (!State().Silent)
    ShowBox(BoxOwner::None, u"An uninstall of " + ReadText(GeneralSetting::AppName) + u" is already running.",
            Sys().Caption(), kAlreadyRunningStyle);
  EndProcessNow(kAnotherRunGoingOn, kAnotherRunGoingOnCause);
}
