// safe_write.h: replacing a file's contents so that it is never seen half-written.
#pragma once

#include "core/error.h"

#include <string>
#include <string_view>

/// Writes bytes to a new temporary file beside path, flushes it to disk, gives it the
/// permissions of the file it replaces (or 0644 for a new one), and renames it over path. On
/// failure path is unchanged, the temporary file is gone, and err names the step.
bool replace_file_contents(const std::string& path, std::string_view bytes, CError& err);

/// Reads a whole file. False with err on failure.
bool read_file_bytes(const std::string& path, std::string& bytes, CError& err);
