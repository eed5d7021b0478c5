#include "config/messages.h"

#include "app/run_state.h"
#include "config/placeholders.h"

Text MessageText(int number, TextView default_text) {
  return ExpandPlaceholders(Config().ReadString(u"Messages", DecimalText(number), default_text));
}
