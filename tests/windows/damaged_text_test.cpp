// A configuration that holds a NUL character, as a damaged file or a
// careless generator leaves one: the real program acts on nothing that the
// part before the NUL names, carries out the entries after it, and reaches
// its end.
#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installation.h"
#include "uninstall_run.h"

namespace e2e {
namespace {

constexpr wchar_t kGeneral[] = L"[General]\r\nAppName=Tool\r\nAppVersion=2.0\r\n";

// A text with a NUL character where "<NUL>" stands.
std::wstring WithNul(std::wstring text) {
  for (size_t at = text.find(L"<NUL>"); at != std::wstring::npos; at = text.find(L"<NUL>", at + 1))
    text.replace(at, 5, std::wstring(1, L'\0'));
  return text;
}

}  // namespace

// A [Files] entry "keep.txt<NUL>.bak" and a [RegistryKeys] entry whose part
// before the NUL names a key that exists: keep.txt and the key stay, the
// entries after them go, and the log tells the damaged entries and ends with
// the removal's own end.
TEST(DamagedText, ANulInAnEntryRemovesNothingItDoesNotName) {
  Installation installation;
  installation.WriteFile(L"keep.txt", L"the user's");
  installation.WriteFile(L"listed.txt", L"x");
  const std::wstring kept_key = L"Software\\Quarvel E2E NUL " + std::to_wstring(GetCurrentProcessId());
  installation.SetValue(Root::CurrentUser, View::Default, kept_key + L"\\child", L"v",
                        RegValue::String(L"keep"));
  installation.CreateKey(Root::CurrentUser, View::Default, kept_key + L" listed");
  installation.WriteConfig(WithNul(
      std::wstring(kGeneral) + L"[Files]\r\n0=" + installation.PathOf(L"keep.txt") + L"<NUL>.bak\r\n1=" +
      installation.PathOf(L"listed.txt") + L"\r\n[RegistryKeys]\r\n0=DHKEY_CURRENT_USER\\" + kept_key +
      L"<NUL>\\child\r\n1=DHKEY_CURRENT_USER\\" + kept_key + L" listed\r\n"));
  const std::wstring log = JoinPath(installation.Scratch(), L"run.log");

  const RunResult result = RunUninstall(installation, L"/S /WAIT \"/LOG=" + log + L"\"");

  EXPECT_EQ(result.exitCode, 0u) << Describe(result);
  EXPECT_EQ(Machine::ReadBytes(installation.PathOf(L"keep.txt")), std::string("the user's"));
  EXPECT_FALSE(Machine::PathExists(installation.PathOf(L"listed.txt")));
  EXPECT_TRUE(Machine::KeyExists(Root::CurrentUser, View::Default, kept_key + L"\\child"));
  EXPECT_FALSE(Machine::KeyExists(Root::CurrentUser, View::Default, kept_key + L" listed"));
  const std::optional<std::string> bytes = Machine::ReadBytes(log);
  ASSERT_TRUE(bytes);
  for (const char* section : {"Files", "RegistryKeys"})
    EXPECT_NE(bytes->find("entry 0 of [" + std::string(section) + "] holds a NUL character"),
              std::string::npos)
        << *bytes;
  EXPECT_NE(bytes->find("\texit\t\texit code 0: the removal ran to its end"), std::string::npos) << *bytes;
  EXPECT_NE(bytes->find("<NUL>"), std::string::npos) << "the log shows the NUL";
  EXPECT_EQ(bytes->find('\0'), std::string::npos) << "the log holds no NUL byte";
}

}  // namespace e2e
