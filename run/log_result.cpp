/*
 * Builds the results that steps report, through small factories that set the kind, the words and
 * the flags. A failure reported by the system is stored as flags, with no wording yet: ResultWords
 * puts the reason in when the log line is made. Reasons from the findings table get their code in
 * brackets here, so that part of the wording is already final.
 */
#include "run/log_result.h"

namespace {

constexpr TextView kPassedOver = u"passed over: ";

// The code a reason has in the table the checker for configuration files
// uses too: "[registry-view-code]".
Text CodeTag(FindingCode code) { return Text(u"[") + Utf8ToText(KindOf(code).name) + u"]"; }

// An answer outside the list is shown as its number.
Text AnswerName(int answer) {
  switch (answer) {
    case mb::IdOk:
      return u"OK";
    case mb::IdCancel:
      return u"Cancel";
    case mb::IdAbort:
      return u"Abort";
    case mb::IdRetry:
      return u"Retry";
    case mb::IdIgnore:
      return u"Ignore";
    case mb::IdYes:
      return u"Yes";
    case mb::IdNo:
      return u"No";
    default:
      return DecimalText(answer);
  }
}

}  // namespace

Text ReasonWithCode(FindingCode code) { return Text(KindOf(code).words) + u" " + CodeTag(code); }
Text ReasonWithCode(const PassOver& why) { return why.Words() + u" " + CodeTag(why.code); }

LogResult LogResult::Removed() { return {Kind::Removed, {}}; }
LogResult LogResult::Done(Text words) { return {Kind::Done, std::move(words)}; }
LogResult LogResult::NotThere(Text words) { return {Kind::NotThere, std::move(words)}; }

LogResult LogResult::PassedOver(const PassOver& why) {
  Text words = why.Words();
  // The prefix is cut first because one is added again below, and because the protected wording
  // must stand without it.
  if (StartsWith(words, kPassedOver)) words.erase(0, kPassedOver.size());
  const Text tagged = words + u" " + CodeTag(why.code);
  const bool protection = why.code == FindingCode::RegistryProtectedKey ||
                          why.code == FindingCode::EnvironmentWindowsVariable ||
                          why.code == FindingCode::TreeRefused;
  if (protection) return {Kind::Protected, u"refused as protected: " + tagged};
  return {Kind::PassedOver, Text(kPassedOver) + tagged};
}

LogResult LogResult::PassedOver(const Text& words) { return {Kind::PassedOver, Text(kPassedOver) + words}; }
// The third member is system_error: no other system call may come between the failure and the
// logging of this result.
LogResult LogResult::Failed() { return {Kind::Failed, {}, true}; }
// The fourth member, missing_is_not_there, lets codes 2 and 3 read as "not there".
LogResult LogResult::FailedOrNotThere() { return {Kind::Failed, {}, true, true}; }
LogResult LogResult::Failed(Text words) { return {Kind::Failed, std::move(words)}; }
// Carries its own error, so later system calls, such as a search for the holders, cannot change
// the reason.
LogResult LogResult::FailedHeld(const SystemError& error, Text holders) {
  return {Kind::Failed, std::move(holders), true, false, false, error};
}
LogResult LogResult::LeftToScript(FindingCode why) { return {Kind::LeftToScript, CodeTag(why)}; }
LogResult LogResult::LeftToScript(Text words) { return {Kind::LeftToScript, std::move(words)}; }
// counts_exit_code stays false; a caller whose tool reports success by 0 has to set it on the
// returned result.
LogResult LogResult::Ran(const Text& exit_code_text) { return {Kind::Ran, exit_code_text}; }
LogResult LogResult::Started() { return {Kind::Started, {}}; }
LogResult LogResult::HandedToShell() { return {Kind::HandedToShell, {}}; }
LogResult LogResult::Answered(int answer) {
  return {Kind::Answered, Text(u"answered ") + AnswerName(answer)};
}
LogResult LogResult::Plain(Text words) { return {Kind::Plain, std::move(words)}; }
