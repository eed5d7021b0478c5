// The full path Windows opens for a path as written, worked out from the
// text alone: the disk is never asked. Tests that must recognise a folder
// however it is spelled compare this form; the file operations themselves
// still use the path as written.
#pragma once

#include <vector>

#include "system/text.h"

// True when `path` begins with a drive ("C:"), as Windows reads it: any
// first character but a separator ("\:" begins a rooted path).
bool BeginsWithDrive(TextView path);

// A full path split into its root and the names below it. The root is a
// drive ("C:"), a share ("\\server\share") or a device ("\\?\Volume{...}").
struct PathParts {
  Text root;
  std::vector<Text> names;
};

// The parts of the full path of `path`:
// - "/" counts as "\", and runs of "\" as one;
// - "." names go, ".." takes the name before it away but never the root;
// - trailing dots and blanks of a name are dropped, and a name left empty
//   goes (Windows drops them from the last name; dropping them everywhere
//   never makes a folder look deeper than it is);
// - the prefixes "\\?\", "\\.\" and "\??\" are read like the plain form,
//   "\\?\UNC\server\share" like "\\server\share";
// - a relative path ("foo"), a rooted one ("\foo") and a drive-relative one
//   ("C:foo") are taken from `current_folder`; "C:foo" on a drive other than
//   the current folder's from that drive's root.
PathParts FullPathParts(TextView path, TextView current_folder);

// The same as text: "C:\" for a drive root, else the root and the names
// joined by "\", without a trailing "\".
Text FullPathName(TextView path, TextView current_folder);

// `path` as a full path that Windows reads as it reads `path` from
// `current_folder`, with nothing in it resolved: the current folder (or its
// root, or the drive's root) is put before it, and "..", dots and blanks are
// left for Windows, which reads them alike in both. For text that another
// program opens later from another folder, where the normalised form above
// would name another object (Windows keeps a blank at the end of a name
// inside a path).
Text WithCurrentFolder(TextView path, TextView current_folder);

// True when Windows opens a device for the path, not a file: a name of the
// device namespace ("\\.\COM1", "\\.\pipe\x", "\\?\GLOBALROOT\..."), or a path
// without a prefix whose last name is one of the devices every folder has
// (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, CONIN$, CONOUT$), in any
// letter case and with anything after a "." or ":" ("nul.log"), as Windows
// before 11 reads them all.
bool NamesADevice(TextView path);

// True when `inner` is the folder `outer` or lies below it; case is ignored.
bool IsSameOrInside(const PathParts& inner, const PathParts& outer);
