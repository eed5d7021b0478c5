/*
 * Expands a numbered dialog text at each call, so placeholders show the run's current state.
 */
#include "run/messages.h"

#include "run/placeholders.h"
#include "run/run_state.h"

Text MessageText(int number, TextView default_text) {
  return ExpandPlaceholders(Config().ReadString(u"Messages", DecimalText(number), default_text));
}
