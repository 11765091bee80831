/*
 * Turns errno values into the program's own file error codes, and keeps one injectable fault per
 * file operation. report_file_error passes an errno through code_for_errno into a CError;
 * is_sharing_problem later sorts such a CError by its code alone. The fault table is separate from
 * that path: a slot holds an errno until it is cleared, and zero means no fault.
 */
#include "engine/file_errors.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace
{
constexpr int kFileNotFound = 3;
constexpr int kTooManyOpenFiles = 5;
constexpr int kDiskFull = 6;
constexpr int kFileError = 7;
constexpr int kAccessDenied = 14;
constexpr int kWriteProtected = 15;
constexpr int kSharingViolation = 16;
constexpr int kLockViolation = 17;
constexpr int kPathNotFound = 18;
constexpr int kInvalidDrive = 19;
constexpr int kDiskNotReady = 21;
constexpr int kPermissionDenied = 4;

// The size comes from ReadEntry, so a FileOp value placed after it would index past g_faults.
constexpr std::size_t kFileOpCount = static_cast<std::size_t>(FileOp::ReadEntry) + 1;
std::array<std::atomic<int>, kFileOpCount> g_faults{};
} // namespace

// The table matters only for ENOMEDIUM: Files gives 21, any other table 7. Unlisted errno values
// also end as 7.
int code_for_errno(int error_number, FileErrorTable table)
{
    switch (error_number)
    {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: // opening a folder as a file is refused as access denied
        return kAccessDenied;
    case ENODEV:
    case ENXIO:
        return kInvalidDrive;
    case EROFS:
        return kWriteProtected;
    case ENOMEDIUM:
        return table == FileErrorTable::Files ? kDiskNotReady : kFileError;
    case EBUSY:
    case ETXTBSY:
        return kSharingViolation;
    case ENOLCK:
    case EDEADLK:
        return kLockViolation;
    case ENOSPC:
    case EDQUOT:
        return kDiskFull;
    default:
        return kFileError;
    }
}

// Always true, whatever the errno; note that CError::set takes the reporter before the method.
bool report_file_error(CError& err, std::string_view method, std::string_view subject,
                       std::string_view reporter, int error_number)
{
    err.set(code_for_errno(error_number, FileErrorTable::Files), reporter, method, subject);
    return true;
}

// Code 4 is never produced by code_for_errno, so it can only come from errors set elsewhere. For
// example EROFS becomes 15 and counts, while ENOENT becomes 3 and does not.
bool is_sharing_problem(const CError& err)
{
    switch (err.get_code())
    {
    case kPermissionDenied:
    case kAccessDenied:
    case kWriteProtected:
    case kSharingViolation:
    case kLockViolation:
        return true;
    default:
        return false;
    }
}

void set_file_fault_for_testing(FileOp op, int error_number)
{
    g_faults[static_cast<std::size_t>(op)].store(error_number, std::memory_order_relaxed);
}

void clear_file_faults_for_testing()
{
    for (auto& fault : g_faults)
        fault.store(0, std::memory_order_relaxed);
}

int injected_file_fault(FileOp op)
{
    return g_faults[static_cast<std::size_t>(op)].load(std::memory_order_relaxed);
}
