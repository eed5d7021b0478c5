// The file the log is written to: the one the switch names, or the default
// file in the temporary folder, named after the application and the date,
// which also takes the log when the file asked for cannot be written or is
// refused. The log writes only into a log, never into the program or its
// configuration, a device or another file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/log_line.h"
#include "system/platform.h"
#include "system/text.h"

class LogFile {
 public:
  // `asked`: the full path the switch names; empty: the default file.
  explicit LogFile(Text asked);

  // The application's name, for the name of the default file.
  void NameAfter(TextView app_name);
  // The file the lines go to; settled on the first call or write.
  const Text& Path();
  // Appends `lines`. A file asked for that takes no lines hands the log to
  // the default file, whose first line then tells why (written as the run
  // stands `at`); where no file takes them, this and every later write
  // drops them and the run goes on as without a log.
  void Append(std::string lines, const LinePlace& at);

 private:
  std::optional<Text> AppendTo(const Text& file, const std::string& lines);
  const std::vector<FileIdentity>& OwnFiles();
  Text DefaultFile() const;

  Text asked_;
  Text app_name_;
  Text file_;
  bool settled_ = false;
  bool unwritable_ = false;
  // The file asked for was refused and the default file took its place,
  // which may be the same file: the second copy is handed the default file
  // of the first stage as the file it asks for.
  bool fell_back_ = false;
  // What the program and its configuration are, whatever their names; read
  // at the first write.
  std::optional<std::vector<FileIdentity>> own_files_;
};
