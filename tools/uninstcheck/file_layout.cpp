// What the reading rules ignore or read otherwise than an author may think:
// lines outside sections, repeated sections and keys, keys without "=", and
// sections and keys the program never reads.
#include "app/list_sections.h"
#include "config/settings.h"
#include "tools/uninstcheck/check_context.h"
#include "tools/uninstcheck/list_sections.h"
#include "tools/uninstcheck/text_checks.h"

namespace {

void ReportReadNotes(CheckContext& context, const IniReadNotes& notes) {
  int before_first = 0, last_before = 0;
  for (const IniReadNote& note : notes) {
    switch (note.kind) {
      case IniReadNote::Kind::BeforeFirstSection:
        if (before_first == 0) before_first = note.line_number;
        last_before = note.line_number;
        break;
      case IniReadNote::Kind::RepeatedSection:
        context.Add(note.line_number, FindingCode::RepeatedSection,
                    {note.text, DecimalText(note.earlier_line_number)});
        break;
      case IniReadNote::Kind::InRepeatedSection:
        break;  // told with the section line
      case IniReadNote::Kind::OddByteCount:
        context.Add(0, FindingCode::OddByteCount);
        break;
    }
  }
  if (before_first != 0)
    context.Add(before_first, FindingCode::BeforeFirstSection, {DecimalText(last_before)});
}

bool IsMessageNumber(TextView key) {
  for (TextView number : kMessageNumbers)
    if (key == number) return true;
  return false;
}

void ReportKeys(CheckContext& context, const IniSection& section) {
  const bool general = EqualIgnoringCase(section.name, u"General");
  const bool messages = EqualIgnoringCase(section.name, u"Messages");
  const bool list = IsListSection(section.name);
  for (const IniKey& key : section.keys) {
    // A name with a NUL is no name the program reads; a value with one reads
    // as missing (a list's entries are told with their list).
    if (HoldsNul(key.name)) {
      context.Add(key.line_number, NulInName(section.name, key.name));
      continue;
    }
    if (!list && key.value && HoldsNul(*key.value))
      context.Add(key.line_number, NulInValue(section.name, key.name));
    if (!key.value) context.Add(key.line_number, FindingCode::KeyWithoutEquals, {key.name});
    const IniKey* first = Config().FindKey(section.name, key.name);
    if (first != &key) {
      context.Add(key.line_number, FindingCode::RepeatedKey,
                  {key.name, section.name, DecimalText(first->line_number)});
      continue;
    }
    if (general && !IsGeneralKeyRead(key.name))
      context.Add(key.line_number, FindingCode::UnknownKey, {key.name});
    if (messages && !IsMessageNumber(key.name))
      context.Add(key.line_number, FindingCode::UnusedMessage, {key.name});
    // Messages 0 and 10 are captions; the others are the texts of boxes.
    if (messages && IsMessageNumber(key.name) && key.name != u"0" && key.name != u"10" && key.value)
      CheckMessageFitsTheScreen(context, key.line_number, u"message " + key.name, *key.value);
  }
}

}  // namespace

void CheckFileLayout(CheckContext& context, const IniReadNotes& notes) {
  ReportReadNotes(context, notes);
  for (const IniSection& section : Config().Sections()) {
    if (HoldsNul(section.name)) {
      context.Add(section.line_number, NulInName(section.name, {}));
      continue;
    }
    const bool known = EqualIgnoringCase(section.name, u"General") ||
                       EqualIgnoringCase(section.name, u"Messages") || IsListSection(section.name);
    if (!known) context.Add(section.line_number, FindingCode::UnknownSection, {section.name});
    ReportKeys(context, section);
  }
}
