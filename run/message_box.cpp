/*
 * Puts log calls around the platform's message box; without a log they do nothing.
 */
#include "run/message_box.h"

#include "run/run_log.h"

int ShowBox(BoxOwner owner, const Text& text, const Text& title, uint32_t style) {
  FlushRunLog();
  const int answer = Sys().ShowMessageBox(owner, text, title, style);
  LogAction(u"message box", text, LogResult::Answered(answer));
  return answer;
}
