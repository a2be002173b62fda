// Small file-system helpers shared by the platform files.
#pragma once

#include <string>

namespace platform {

// Creates dir and its parents (mode 0755); true when it exists afterwards.
bool make_dirs(const std::string& dir);
// The folder part of a path ("" for a bare name).
std::string dir_name(const std::string& path);
// Reads a whole file; false (and out empty) when it cannot be read.
bool read_text_file(const std::string& path, std::string* out);
// Writes a temporary file beside path and renames it over path, so readers
// see the old or the new content, never a part.
bool replace_file(const std::string& path, const std::string& content);
// $HOME, or the password database's home folder when HOME is unset.
std::string home_dir();

}  // namespace platform
