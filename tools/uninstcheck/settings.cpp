// The [General] keys, each as every part of the program that reads it takes
// it: type, default and the value this file gives it.
#include "config/settings.h"

#include <optional>

#include "tools/uninstcheck/check_context.h"

namespace {

Text TruthDefaultWords(const GeneralSettingRow& row) {
  if (row.key == u"Admin")
    return u"1 for the first stage and the RunOnce entry, 0 for the rights check and the "
           u"environment scope";
  return row.truth_default ? u"1" : u"0";
}

// The default as the report names it: a further key that stands in for
// CloseAppName when that is empty.
Text DefaultWords(const GeneralSettingRow& row) {
  if (row.truth) return row.truth_default ? u"1" : u"0";
  return row.id == GeneralSetting::CloseAppName ? u"(CloseApp)" : u"";
}

const GeneralSettingRow* FirstRowOf(TextView key) {
  for (const GeneralSettingRow& row : GeneralSettings())
    if (row.key == key) return &row;
  return nullptr;
}

}  // namespace

void ReportSettings(CheckContext& context) {
  for (const GeneralSettingRow& row : GeneralSettings()) {
    const IniKey* key = Config().FindKey(u"General", row.key);
    Setting setting{Text(row.key),  row.truth ? u"truth" : u"text", Text(row.reader), DefaultWords(row), {},
                    key != nullptr, key ? key->line_number : 0};
    if (row.truth) {
      setting.value = ReadTruth(row.id) ? u"1" : u"0";
      // One finding per key, however many readers it has.
      const bool first_reader = &row == FirstRowOf(row.key);
      if (first_reader && key && key->value && !ParseWholeNumber(*key->value))
        context.Add(key->line_number, FindingCode::TruthValue,
                    {key->name, *key->value, TruthDefaultWords(row)});
    } else if (row.id == GeneralSetting::CloseAppName) {
      setting.value = ReadText(row.id);
      if (setting.value.empty()) setting.value = ReadText(GeneralSetting::CloseApp);
    } else {
      setting.value = ReadText(row.id);
    }
    context.report().settings.push_back(std::move(setting));
  }

  if (ReadText(GeneralSetting::AppName).empty())
    context.Add(CheckContext::LineOf(u"General", u"AppName"), FindingCode::NoAppName);
}
