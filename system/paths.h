// Long paths, special folders and 64-bit Windows.
#pragma once

#include <cstdint>

#include "system/platform.h"
#include "system/text.h"

// Shell folder numbers the program asks for, besides 0 and 2.
constexpr int kTempFolder = 0;
constexpr int kSystemFolder = 2;
constexpr int kAppDataFolder = 26;
constexpr int kCommonAppDataFolder = 35;

// Known folders that have no shell folder number, by their ids (FOLDERID_...).
constexpr Guid kUserProfilesFolderId{
    0x0762D272, 0xC50A, 0x4BB0, {0xA3, 0x82, 0x69, 0x7D, 0xCD, 0x72, 0x9B, 0x80}};
constexpr Guid kDownloadsFolderId{
    0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
constexpr Guid kPublicFolderId{0xDFDF76A2, 0xC82A, 0x4D63, {0x90, 0x6A, 0x56, 0x44, 0xAC, 0x45, 0x73, 0x85}};
constexpr Guid kPublicDownloadsFolderId{
    0x3D644C9B, 0x1FB8, 0x4F30, {0x9B, 0x45, 0xF6, 0x70, 0x23, 0x5F, 0x79, 0xC0}};

// A path of 260 characters or more with the long-path prefix ("\\?\", or
// "\\?\UNC" for a network path); shorter or already prefixed paths as given.
Text LongPath(TextView path);

// Whether two paths name the same file as Windows resolves them: the same
// full path ("." and "..", "/", trailing dots and letter case aside), or,
// where both exist, the same file, whatever its names (short names, links,
// and the second names of a hard link): the same identity, or, where the
// file system numbers no files, the same final path.
bool NamesSameFile(const Text& path, const Text& other);

// 0: the temporary folder; 2: the system folder; anything else: a shell
// folder by its number. Without a trailing backslash.
Text SpecialFolderPath(int kind);

// True when the program runs on 64-bit Windows: the 32-bit program under
// WOW64, or the 64-bit one.
bool IsWow64();

// The state a switch of the file-system redirection off saved, for the
// switch back: the system's value (as Windows keeps it: 0 when redirection
// was on) and whether the program believed redirection off then. The empty
// one stands for "on", as the system's 0 does.
struct SavedRedirection {
  uint64_t system_state = 0;
  bool was_off = false;
};

// Switch the file-system redirection of this thread off and back on.
// `saved` receives the state from before the switch, and switching back
// restores the state it holds. `off` is the state as the program believes
// it, which every switch the system made sets. Both pass over every
// failure; true when the system switched. A 64-bit program has no
// redirection: both do nothing and succeed, and it believes them as the
// 32-bit program on 64-bit Windows would.
bool DisableRedirection(SavedRedirection& saved, bool& off);
bool RevertRedirection(const SavedRedirection& saved, bool& off);
