// external_programs.h: the outside programs the main window starts for the user's files: the
// program the desktop associates with a file type, a program given by its path, and the local
// copy of a remote file that such a program edits. Every program gets an argument vector: a
// file name is one argument, whatever it holds.
#pragma once

#include <string>
#include <vector>

/// The MIME type the desktop gives the native file ("xdg-mime query filetype"); empty when it
/// cannot tell.
std::string desktop_mime_type(const std::string& native_path);
/// The argument vector that the desktop's default program for the MIME type would be started
/// with for the file ("xdg-mime query default", then the program's desktop entry); empty when
/// the desktop names none.
std::vector<std::string> desktop_command_for(const std::string& mime_type, const std::string& file);
/// The arguments of a desktop entry's Exec line for one file: quoting as the entry format
/// writes it, %f %F %u %U become the file (one argument), other field codes are dropped, and
/// the file is appended when the line has no place for it.
std::vector<std::string> expand_desktop_exec(const std::string& exec, const std::string& file);
/// Starts the program with the arguments, apart from this process and not waited for. False
/// when it could not be started.
bool start_detached(const std::vector<std::string>& arguments);
/// Where the local copy of a remote site file goes: the folder "Local" in the program's
/// temporary folder, then the file's path below the site's base URL. Empty when the path would
/// leave that folder (a ".." segment) or names no file.
std::string local_copy_path(const std::string& temp_folder, const std::string& base_url,
                            const std::string& address);
/// The extension of a path or URL without the dot, taken before any "?".
std::string extension_of(const std::string& path);
