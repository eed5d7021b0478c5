// The full path Windows opens for a path, however it is spelled.
#include "system/full_path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/sim_fixture.h"

namespace {

struct Spelling {
  Text path;
  Text full;
};

// Folders of 30 characters down and up again: a path of more than 300.
Text DownAndUp(int levels) {
  Text path;
  for (int level = 0; level < levels; ++level) path += Text(29, u'd') + u"\\";
  for (int level = 0; level < levels; ++level) path += u"..\\";
  return path;
}

}  // namespace

TEST(FullPathName, ResolvesEverySpellingOfAFolderWithoutTheDisk) {
  const Text current = u"C:\\Work\\Sub";
  const Text volume = u"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}";
  const Text long_name = Text(280, u'n');
  const Spelling cases[] = {
      {u"C:\\Apps\\Tool", u"C:\\Apps\\Tool"},
      {u"C:\\Apps\\Tool\\", u"C:\\Apps\\Tool"},
      // Drive roots.
      {u"C:\\", u"C:\\"},
      {u"C:\\.", u"C:\\"},
      {u"C:\\Apps\\..", u"C:\\"},
      {u"C:\\Apps\\..\\..\\..", u"C:\\"},
      {u"C:/", u"C:\\"},
      {u"C:\\\\", u"C:\\"},
      {u"C:\\...", u"C:\\"},
      {u"C:\\. .", u"C:\\"},
      // Separators, dots and blanks.
      {u"C:/Apps//Tool///", u"C:\\Apps\\Tool"},
      {u"C:\\Apps\\.\\Tool\\.\\..\\Tool", u"C:\\Apps\\Tool"},
      {u"C:\\Apps\\Tool. .", u"C:\\Apps\\Tool"},
      {u"C:\\Apps.\\Tool ", u"C:\\Apps\\Tool"},
      {u"C:\\Apps\\Tool\\...", u"C:\\Apps\\Tool"},
      {u"C:\\Apps\\Tool.\\..", u"C:\\Apps"},
      // Device and long-path prefixes.
      {u"\\\\?\\C:\\", u"C:\\"},
      {u"\\\\?\\C:", u"C:\\"},
      {u"\\\\?\\C:\\Apps\\..", u"C:\\"},
      {u"\\\\.\\C:\\Apps", u"C:\\Apps"},
      {u"\\??\\C:\\Apps", u"C:\\Apps"},
      {u"//?/C:/Apps", u"C:\\Apps"},
      {u"\\\\.\\c:\\", u"c:\\"},
      {u"\\\\?\\\\C:\\Apps", u"C:\\Apps"},
      {u"//?//C:/Apps", u"C:\\Apps"},
      {u"\\\\.\\\\\\c:\\", u"c:\\"},
      {u"\\??\\/C:\\Apps\\..", u"C:\\"},
      {u"\\\\?\\\\UNC\\server\\share", u"\\\\server\\share"},
      {volume + u"\\Apps\\..", volume},
      {u"\\\\?\\", u"\\\\?\\"},
      // Shares.
      {u"\\\\server\\share", u"\\\\server\\share"},
      {u"\\\\server\\share\\", u"\\\\server\\share"},
      {u"\\\\server\\share\\..\\..", u"\\\\server\\share"},
      {u"\\\\server\\share\\Apps\\.", u"\\\\server\\share\\Apps"},
      {u"//server/share/Apps", u"\\\\server\\share\\Apps"},
      {u"\\\\server", u"\\\\server"},
      {u"\\\\?\\UNC\\server\\share\\Apps", u"\\\\server\\share\\Apps"},
      {u"\\\\?\\unc\\server\\share\\..", u"\\\\server\\share"},
      {u"\\\\.\\UNC\\server\\share", u"\\\\server\\share"},
      // From the current folder.
      {u"Tool", u"C:\\Work\\Sub\\Tool"},
      {u".", u"C:\\Work\\Sub"},
      {u"..\\..", u"C:\\"},
      {u"\\Apps", u"C:\\Apps"},
      {u"\\", u"C:\\"},
      {u"C:Tool", u"C:\\Work\\Sub\\Tool"},
      {u"c:..", u"C:\\Work"},
      {u"C:", u"C:\\Work\\Sub"},
      {u"D:Tool", u"D:\\Tool"},
      {u"D:", u"D:\\"},
      // Longer than 260 characters.
      {u"C:\\" + DownAndUp(10) + u"Apps", u"C:\\Apps"},
      {u"C:\\Apps\\" + DownAndUp(10) + u"..", u"C:\\"},
      {u"\\\\?\\C:\\Apps\\" + long_name + u"\\.", u"C:\\Apps\\" + long_name},
      {u"\\\\?\\UNC\\server\\share\\" + DownAndUp(10), u"\\\\server\\share"},
  };
  for (const Spelling& c : cases) EXPECT_EQ(U8(FullPathName(c.path, current)), U8(c.full)) << U8(c.path);
}

TEST(FullPathName, ACurrentFolderOnAShareGivesTheShareAsRoot) {
  const Text current = u"\\\\server\\share\\Work";
  const Spelling cases[] = {
      {u"Tool", u"\\\\server\\share\\Work\\Tool"},
      {u"\\Apps", u"\\\\server\\share\\Apps"},
      {u"..\\..\\..", u"\\\\server\\share"},
      {u"C:Tool", u"C:\\Tool"},
  };
  for (const Spelling& c : cases) EXPECT_EQ(U8(FullPathName(c.path, current)), U8(c.full)) << U8(c.path);
}

TEST(FullPathName, SameOrInsideComparesWholeNamesIgnoringCase) {
  struct Case {
    Text inner;
    Text outer;
    bool inside;
  } cases[] = {
      {u"C:\\Apps\\Tool", u"c:\\apps", true},
      {u"C:\\Apps", u"C:\\APPS\\", true},
      {u"C:\\Apps\\Tool", u"C:\\", true},
      {u"C:\\\u00C4rger\\Tool", u"c:\\\u00E4rger", true},
      {u"\\\\server\\share\\Apps", u"\\\\SERVER\\Share", true},
      {u"C:\\AppsTool", u"C:\\Apps", false},
      {u"C:\\Apps", u"C:\\Apps\\Tool", false},
      {u"D:\\Apps", u"C:\\Apps", false},
      {u"\\\\server\\other\\Apps", u"\\\\server\\share", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSameOrInside(FullPathParts(c.inner, u"C:\\"), FullPathParts(c.outer, u"C:\\")), c.inside)
        << U8(c.inner) << " in " << U8(c.outer);
}

// A path Windows opens as a device, not a file: a log written there goes
// nowhere (NUL), to a port, or to the console.
TEST(NamesADevice, TellsTheDevicesEveryFolderHasAndTheDeviceNamespace) {
  struct Case {
    Text path;
    bool device;
  } cases[] = {
      {u"COM1", true},
      {u"nul", true},
      {u"CON", true},
      {u"C:\\Logs\\aux.log", true},
      {u"C:\\Logs\\Com9.txt", true},
      {u"C:\\Logs\\lpt1 .log", true},
      {u"C:\\Logs\\NUL.", true},
      {u"C:\\Logs\\nul:stream", true},
      {u"C:conout$", true},
      {u"C:/Logs/prn", true},
      {u"C:\\Logs\\COM\u00B9", true},
      {u"\\\\.\\COM1", true},
      {u"\\\\.\\pipe\\listener", true},
      {u"\\\\?\\GLOBALROOT\\Device\\Null", true},
      {u"\\??\\CONIN$", true},
      // Files.
      {u"C:\\Logs\\run.log", false},
      {u"C:\\Logs\\console.log", false},
      {u"C:\\Logs\\COM10", false},
      {u"C:\\Logs\\nul.d\\run.log", false},
      {u"C:\\Uninstall CON 2024-05-17.log", false},
      // The long-path form takes every name literally, and a share's names are the server's.
      {u"\\\\?\\C:\\Logs\\NUL", false},
      {u"\\\\.\\C:\\Logs\\run.log", false},
      {u"\\\\?\\UNC\\server\\share\\run.log", false},
      {u"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\run.log", false},
      {u"\\\\server\\share\\nul", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesADevice(c.path), c.device) << U8(c.path);
}
