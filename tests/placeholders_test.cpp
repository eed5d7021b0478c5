#include "run/placeholders.h"

#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

class PlaceholderTest : public SimTest {
 protected:
  PlaceholderTest() {
    UseConfig("[General]\nAppName=Tool\nAppVersion=2.0\n");
    State().AppNameVersion = u"Tool 2.0";
    State().ExitCodeText = u"3";
  }
};

TEST_F(PlaceholderTest, Table) {
  struct Case {
    const char16_t* input;
    const char16_t* result;
  } cases[] = {
      {u"no placeholders here", u"no placeholders here"},
      {u"Uninstall %s", u"Uninstall Tool 2.0"},
      {u"Uninstall %S?", u"Uninstall Tool 2.0?"},
      {u"Line one%nLine two", u"Line one\r\nLine two"},
      {u"Line one%NLine two", u"Line one\r\nLine two"},
      {u"Exit code: <exitcode>", u"Exit code: 3"},
      {u"Exit code: <ExitCode> <EXITCODE>", u"Exit code: 3 3"},
      {u"Remove <appname>?", u"Remove <appname>?"},
      {u"Remove <AppName> and <APPNAME>", u"Remove Tool and Tool"},
      {u"<AppNameVersion>", u"Tool 2.0"},
      {u"<appnameversion>", u"<appnameversion>"},
      {u"<AppNameVersion> and <appnameversion>", u"Tool 2.0 and Tool 2.0"},
      {u"100% done", u"100% done"},
      {u"%%s", u"%Tool 2.0"},
      {u"a < b", u"a < b"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPlaceholders(c.input), c.result) << U8(c.input);
}

TEST_F(PlaceholderTest, ExitCodeBeforeAnyProgramIsMinusOne) {
  State().ExitCodeText = u"-1";
  EXPECT_EQ(ExpandPlaceholders(u"<ExitCode>"), u"-1");
}

TEST_F(PlaceholderTest, TestsLookAtTheInputWhileReplacementsWorkOnTheResult) {
  UseConfig("[General]\nAppName=A%nB\n");
  EXPECT_EQ(ExpandPlaceholders(u"<AppName>"), u"A%nB");
  EXPECT_EQ(ExpandPlaceholders(u"<AppName>%n"), u"A\r\nB\r\n");
  // A name that holds "%s" is expanded only when the input asked for "%s".
  State().AppNameVersion = u"X%sY";
  EXPECT_EQ(ExpandPlaceholders(u"<AppNameVersion>"), u"X%sY");
  EXPECT_EQ(ExpandPlaceholders(u"%s"), u"X%sY");
  // A value that brings in a "<" placeholder is not searched for it.
  State().ExitCodeText = u"<AppName>";
  EXPECT_EQ(ExpandPlaceholders(u"<ExitCode>"), u"<AppName>");
}

TEST_F(PlaceholderTest, AppNameIsReadAgainOnEachCall) {
  EXPECT_EQ(ExpandPlaceholders(u"<AppName>"), u"Tool");
  UseConfig("[General]\nAppName=Other\n");
  EXPECT_EQ(ExpandPlaceholders(u"<AppName>"), u"Other");
  UseConfig("[General]\n");
  EXPECT_EQ(ExpandPlaceholders(u"[<AppName>]"), u"[]");
}
