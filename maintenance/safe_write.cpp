/*
 * Swaps a file's contents whole and reads files whole into memory, turning each failure into a
 * reported error.
 */
#include "maintenance/safe_write.h"

#include "engine/io/file_errors.h"
#include "platform/folders.h"

#include <cerrno>
#include <cstdio>

bool replace_file_contents(const std::string& path, std::string_view bytes, CError& err)
{
    // A test makes the write fail as the engine's file layer lets it (root ignores file modes).
    if (const int fault = injected_file_fault(FileOp::Write); fault != 0)
        errno = fault;
    else if (write_file_atomically(path, bytes, 0644))
        return true;
    // The report may change errno, so the cause is saved first and put back after it: callers
    // build their message from strerror(errno) once false comes back.
    const int cause = errno;
    report_file_error(err, "replace", path, "CTransaction", cause);
    errno = cause;
    return false;
}

bool read_file_bytes(const std::string& path, std::string& bytes, CError& err)
{
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return report_file_error(err, "read", path, "CTransaction", errno) && false;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    // fread gives 0 both at the end and on an error; only ferror tells them apart, and it must be
    // asked before fclose.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return report_file_error(err, "read", path, "CTransaction", EIO) && false;
    return true;
}
