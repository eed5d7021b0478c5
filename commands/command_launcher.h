// Command lines: a program and its parameters in one text, with optional
// texts for 32-bit and 64-bit Windows in brackets.
#pragma once

#include "system/text.h"

// The part of a command line meant for the running system: inside the first
// "X86[" or "X32[" bracket on 32-bit Windows, inside the first "X64[" on
// 64-bit Windows (keywords in any case), up to the "]" that follows it;
// otherwise the whole text. Brackets count only when the text holds both a
// "[" and a "]".
Text SelectForArchitecture(TextView text, bool is_64bit_windows);

struct CommandLineParts {
  Text program;     // without double quotes once a split was found
  Text parameters;  // from the "/" or the double quote on
};

// Splits at the first blank followed by "/", or else at the first blank
// followed by a double quote; the blank belongs to neither part.
CommandLineParts SplitCommandLine(TextView text);

// The program that cmd starts for the command `command`: the text inside
// the double quotes it begins with, or else its first word, up to a blank or
// one of cmd's separators. Empty when it names none.
Text ProgramCmdStarts(TextView command);

// Runs a command line: a local program through RunProcess with its
// parameters, anything else through the shell's plain open, without them.
void LaunchCommandLine(const Text& command_line, bool wait, bool run_as);
