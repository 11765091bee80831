// file_errors.h: operating-system file errors as status codes, and the seam through which tests
// make the file layer fail.
#pragma once

#include "core/error.h"

#include <cerrno>
#include <string_view>

/// The two translation tables: files, and folder finds (which have no row of their own for a
/// device that is not ready).
enum class FileErrorTable
{
    Files,
    Folders
};

/// The status code for an errno value: ENOENT 3, ENOTDIR 18, EMFILE/ENFILE 5, EACCES/EPERM/EISDIR
/// 14, ENODEV/ENXIO 19, EROFS 15, ENOMEDIUM 21 (7 for folders), EBUSY/ETXTBSY 16, ENOLCK/EDEADLK
/// 17, ENOSPC/EDQUOT 6, anything else 7 "File Error: ".
int code_for_errno(int error_number, FileErrorTable table = FileErrorTable::Files);

/// Sets err to the files-table code of the errno value, with the reporter, method and subject
/// (the path). The translation itself cannot fail: always true.
bool report_file_error(CError& err, std::string_view method, std::string_view subject,
                       std::string_view reporter = "CVFile", int error_number = errno);

/// True for the codes of a file that exists but may not be read or written: 4 "Permission denied",
/// 14 access denied, 15 write protected, 16 sharing violation and 17 lock violation.
bool is_sharing_problem(const CError& err);

/// The system calls of the local file layer that a test can make fail.
enum class FileOp
{
    Open,         // opening a file, any mode
    Read,         // reading a local file into the buffer
    Write,        // writing a local file
    Close,        // closing a local file
    OpenFolder,   // starting a folder find
    ReadEntry,    // reading the next entry of a find: the folder's listing itself
    ExamineEntry, // taking an entry's size, times and type
};

/// From now on every call of op fails with the errno value (0 lets it succeed again). Only tests
/// call it: a process running as root cannot be denied access by file modes, so permission and
/// sharing failures are produced here. Safe from any thread.
void set_file_fault_for_testing(FileOp op, int error_number);
/// Only the next call of op fails with the errno value; those after it succeed (unless
/// set_file_fault_for_testing says otherwise).
void set_file_fault_once_for_testing(FileOp op, int error_number);
/// Lets every call succeed again.
void clear_file_faults_for_testing();
/// The errno value injected for op, 0 when none. The file layer asks before each system call
/// (and so uses up a fault set once).
int injected_file_fault(FileOp op);
