#include "run/end_event.h"

#include "run/run_log.h"
#include "system/platform.h"

namespace {

// A name from the switch is used only in this form, so that the command
// line cannot make the second copy set any other object.
bool IsEndEventId(TextView id) {
  if (id.size() != 16) return false;
  for (char16_t c : id)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  return true;
}

}  // namespace

// In the namespace of the session: the second copy, elevated or not, runs
// in the first stage's.
Text EndEventName(TextView id) { return u"Local\\Quarvel-Uninstall-End-" + Text(id); }

std::optional<Text> MakeEndEvent() {
  const std::optional<uint64_t> number = Sys().RandomNumber();
  if (!number) {
    LogAction(u"make end event", u"", LogResult::Failed(u"no random number for its name"));
    return std::nullopt;
  }
  const Text id = HexText(*number);
  const bool made = Sys().MakeNamedEvent(EndEventName(id));
  LogAction(u"make end event", EndEventName(id), made ? LogResult::Done() : LogResult::Failed());
  if (!made) return std::nullopt;
  return id;
}

bool EndEventWasSet(TextView id) { return Sys().NamedEventIsSet(EndEventName(id)).value_or(false); }

void SetEndEventOfTheWaitingFirstStage(bool second_stage, TextView id) {
  if (second_stage && IsEndEventId(id)) Sys().SetNamedEvent(EndEventName(id));
}
