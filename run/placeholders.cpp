/*
 * Fills placeholders from the run state and the settings, those in angle brackets before those
 * with a percent sign.
 */
#include "run/placeholders.h"

#include "config/settings.h"
#include "run/run_state.h"

Text ExpandPlaceholders(TextView text) {
  Text result(text);
  if (Contains(text, u"<")) {
    if (Contains(AsciiUpper(text), u"<EXITCODE>"))
      result = ReplaceAllIgnoringAsciiCase(result, u"<ExitCode>", State().ExitCodeText);
    // Unlike <ExitCode>, this name must occur once in exactly this spelling; then its other
    // spellings are replaced too.
    if (Contains(text, u"<AppNameVersion>"))
      result = ReplaceAllIgnoringAsciiCase(result, u"<AppNameVersion>", State().AppNameVersion);
    if (Contains(text, u"<AppName>"))
      result = ReplaceAllIgnoringAsciiCase(result, u"<AppName>", ReadText(GeneralSetting::AppName));
  }
  if (Contains(text, u"%")) {
    const Text upper = AsciiUpper(text);
    if (Contains(upper, u"%S")) result = ReplaceAllIgnoringAsciiCase(result, u"%s", State().AppNameVersion);
    if (Contains(upper, u"%N")) result = ReplaceAllIgnoringAsciiCase(result, u"%n", u"\r\n");
  }
  return result;
}
