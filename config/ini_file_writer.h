// Writing an INI store back to its file, as the removal does with another
// application's INI file once it has deleted a value from it.
#pragma once

#include <string>

#include "config/ini_store.h"
#include "system/text.h"

// The file's text as the store holds it: each section as a line "[name]",
// then its keys in file order ("key=value", or the key alone when its line
// had no "="), then an empty line. Every line ends in CR LF. Comments, empty
// lines, lines before the first section and repeated sections were never
// stored and so are not written.
Text IniFileText(const IniStore& store);

// Text as the bytes of a file in `encoding`: UTF-8 and UTF-16 with their
// byte-order mark, the ANSI code page through `encode_ansi`.
std::string EncodeFileText(TextView text, TextEncoding encoding, std::string (*encode_ansi)(const Text&));

// Rewrites the whole file at `path` from the store, in the encoding the
// store was read in. False when the file cannot be written.
bool UpdateFile(const IniStore& store, const Text& path);
