#include "engine/io/file_errors.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace
{

constexpr std::size_t kFileOpCount = static_cast<std::size_t>(FileOp::ExamineEntry) + 1;
std::array<std::atomic<int>, kFileOpCount> g_faults{};
std::array<std::atomic<int>, kFileOpCount> g_faults_once{};
} // namespace

int code_for_errno(int error_number, FileErrorTable table)
{
    switch (error_number)
    {
    case ENOENT:
        return CError::kFileNotFound;
    case ENOTDIR:
        return CError::kPathNotFound;
    case EMFILE:
    case ENFILE:
        return CError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: // opening a folder as a file is refused as access denied
        return CError::kAccessDenied;
    case ENODEV:
    case ENXIO:
        return CError::kInvalidDrive;
    case EROFS:
        return CError::kWriteProtected;
    case ENOMEDIUM:
        return table == FileErrorTable::Files ? CError::kDiskNotReady : CError::kFileError;
    case EBUSY:
    case ETXTBSY:
        return CError::kSharingViolation;
    case ENOLCK:
    case EDEADLK:
        return CError::kLockViolation;
    case ENOSPC:
    case EDQUOT:
        return CError::kDiskFull;
    default:
        return CError::kFileError;
    }
}

bool report_file_error(CError& err, std::string_view method, std::string_view subject,
                       std::string_view reporter, int error_number)
{
    err.set(code_for_errno(error_number, FileErrorTable::Files), reporter, method, subject);
    return true;
}

bool is_sharing_problem(const CError& err)
{
    switch (err.get_code())
    {
    case CError::kPermissionDenied:
    case CError::kAccessDenied:
    case CError::kWriteProtected:
    case CError::kSharingViolation:
    case CError::kLockViolation:
        return true;
    default:
        return false;
    }
}

void set_file_fault_for_testing(FileOp op, int error_number)
{
    g_faults[static_cast<std::size_t>(op)].store(error_number, std::memory_order_relaxed);
}

void set_file_fault_once_for_testing(FileOp op, int error_number)
{
    g_faults_once[static_cast<std::size_t>(op)].store(error_number, std::memory_order_relaxed);
}

void clear_file_faults_for_testing()
{
    for (auto* faults : {&g_faults, &g_faults_once})
        for (auto& fault : *faults)
            fault.store(0, std::memory_order_relaxed);
}

int injected_file_fault(FileOp op)
{
    const auto index = static_cast<std::size_t>(op);
    if (g_faults_once[index].load(std::memory_order_relaxed) != 0)
    {
        if (const int once = g_faults_once[index].exchange(0, std::memory_order_relaxed))
            return once;
    }
    return g_faults[index].load(std::memory_order_relaxed);
}
