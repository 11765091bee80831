#include "engine/io/vfile.h"

#include "core/image_data.h"
#include "core/url.h"
#include "engine/io/file_errors.h"
#include "engine/io/ftp_connection.h"
#include "engine/io/image_reader.h"
#include "engine/io/network_request.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string_view>

namespace
{

std::atomic<bool> g_fail_allocation{false};

std::unique_ptr<char[]> allocate_buffer(std::size_t size)
{
    if (g_fail_allocation.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    auto buffer = std::make_unique<char[]>(size);
    buffer[0] = 0;
    return buffer;
}

// The model's separator: local paths are kept with backslashes.
std::string with_backslashes(const std::string& path)
{
    std::string converted = path;
    std::replace(converted.begin(), converted.end(), '/', '\\');
    return converted;
}

bool has_drive_letter(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A missing file and a missing folder both fail with ENOENT here; the status record tells them
// apart ("File not found" against "Path not found"), so look at the folder that should hold it.
bool parent_folder_exists(const std::string& native)
{
    const auto slash = native.find_last_of('/');
    std::string parent;
    if (slash == std::string::npos)
        parent = ".";
    else if (slash == 0)
        parent = "/";
    else
        parent = native.substr(0, slash);
    struct stat st
    {
    };
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int open_flags(int mode)
{
    switch (mode)
    {
    case CVFile::kModeWriteExisting:
        return O_WRONLY | O_CLOEXEC;
    case CVFile::kModeCreate:
        return O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    default:
        return O_RDONLY | O_CLOEXEC;
    }
}

// A special file that open refused for want of a peer (a FIFO without a writer or reader, a
// socket, a device without its driver) is reported like every other file that is not a plain
// file: as access denied.
int refusal_of_special_file(const std::string& native, int error_number)
{
    if (error_number != ENXIO && error_number != ENODEV && error_number != EOPNOTSUPP)
        return error_number;
    struct stat st
    {
    };
    if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return error_number;
}

// Why an opened file is not one to read or write (0 when it is one): a folder, anything but a
// regular file, or a failed fstat or fcntl (its errno). A regular file has its O_NONBLOCK cleared
// and its size at this moment in size.
int refusal_of_opened_file(int fd, std::int64_t& size)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EACCES;
    // open_flags sets no status flag that F_SETFL changes, so clearing them all clears only
    // O_NONBLOCK, without asking for the flags first.
    if (::fcntl(fd, F_SETFL, 0) != 0)
        return errno;
    size = st.st_size;
    return 0;
}

// Opens the native path; -1 with errno set on failure. Only a regular file is a file to read or
// write. A folder is refused as access denied, so a link to a folder is not taken for an
// existing page; so is a FIFO, a socket or a device inside a site folder, which could otherwise
// block the open (or every read) for ever. The open itself does not wait, whatever the file is
// (O_NONBLOCK); the flag is cleared again once the file is known to be a regular one.
int open_file(const std::string& native, int mode, std::int64_t& size)
{
    if (const int fault = injected_file_fault(FileOp::Open))
    {
        errno = fault;
        return -1;
    }
    int fd;
    do
        fd = ::open(native.c_str(), open_flags(mode) | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        errno = refusal_of_special_file(native, errno);
        return -1;
    }
    if (const int refusal = refusal_of_opened_file(fd, size); refusal != 0)
    {
        ::close(fd);
        errno = refusal;
        return -1;
    }
    return fd;
}

bool is_folder(const std::string& native)
{
    struct stat st
    {
    };
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of the folder whose name equals name ignoring ASCII case; the first in byte order
// when several do, and with want_folder only among folders. Empty when none does.
std::string entry_no_case(const std::string& folder, std::string_view name, bool want_folder)
{
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr)
        return {};
    std::string best;
    std::string candidate;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string_view entry_name = entry->d_name;
        if (!equals_no_case(entry_name, name) || (!best.empty() && entry_name >= best))
            continue;
        if (want_folder)
        {
            candidate = folder;
            candidate += '/';
            candidate += entry_name;
            if (!is_folder(candidate))
                continue;
        }
        best = entry_name;
    }
    ::closedir(dir);
    return best;
}

// The real name of a native absolute path on a site whose names are kept without case: every
// segment that does not exist as written is looked up in its folder ignoring ASCII case. Empty
// when some segment has no match; folder_found tells whether every folder did. With new_file the
// last segment may be missing: then the file keeps the name it was given, in the real folder.
std::string find_case_blind(const std::string& native, bool new_file, bool& folder_found)
{
    folder_found = false;
    if (native.empty() || native[0] != '/')
        return {};
    std::string real; // built without a trailing slash; empty stands for the root
    std::string probe;
    std::size_t start = 1;
    while (start <= native.size())
    {
        std::size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        const std::string_view segment(native.data() + start, end - start);
        const bool last = end == native.size();
        start = end + 1;
        if (segment.empty())
            continue;
        if (last)
            folder_found = true;
        probe = real;
        probe += '/';
        probe += segment;
        struct stat st
        {
        };
        const bool exists = ::stat(probe.c_str(), &st) == 0;
        if (exists && (last || S_ISDIR(st.st_mode)))
        {
            real = std::move(probe);
            continue;
        }
        const std::string match = entry_no_case(real, segment, !last);
        if (match.empty())
        {
            if (last && new_file)
                return probe;
            return {};
        }
        real += '/';
        real += match;
    }
    return real;
}

void add_to_sums(const char* bytes, std::size_t count, std::int64_t first_index,
                 std::int64_t& odd_sum, std::int64_t& even_sum)
{
    // The byte's value as a signed 8-bit number, made positive: 0..127 stay, 128..255 stand for
    // -128..-1.
    const auto positive = [](char c)
    {
        const int value = static_cast<unsigned char>(c);
        return value < 128 ? value : 256 - value;
    };
    std::int64_t odd = 0;
    std::int64_t even = 0;
    std::size_t i = 0;
    if (count > 0 && (first_index & 1) != 0)
        odd += positive(bytes[i++]);
    // From here on the bytes come in pairs of an even and an odd index, which the compiler
    // sums without a test for every byte (every byte of every page passes through here).
    for (; i + 1 < count; i += 2)
    {
        even += positive(bytes[i]);
        odd += positive(bytes[i + 1]);
    }
    if (i < count)
        even += positive(bytes[i]);
    odd_sum += odd;
    even_sum += even;
}
} // namespace

CVFile::CVFile()
{
    try
    {
        m_buffer = allocate_buffer(kBufferSize);
        m_header = allocate_buffer(kHeaderBufferSize);
    }
    catch (const std::bad_alloc&)
    {
        // A record of its own: threads that fail together each get theirs.
        CError failure;
        failure.set(CError::kOutOfMemory, "CVFile", "CVFile", "UNKNOWN");
        throw failure;
    }
    reset();
}

CVFile::~CVFile()
{
    CError ignored;
    {
        std::lock_guard lock(m_lock);
        close_handles_locked(ignored, false);
    }
    release_network();
}

void CVFile::fail_allocation_for_testing(bool fail)
{
    g_fail_allocation.store(fail, std::memory_order_relaxed);
}

void CVFile::reset()
{
    CError ignored;
    close(ignored);
    {
        std::lock_guard lock(m_lock);
        m_cancel = 0;
        m_cancel_reported = false;
    }
    m_end = false;
    m_pos = 0;
    m_fill = 0;
    m_fill_start = 0;
    m_buffer[0] = 0;
    m_total_read = 0;
    m_content_length = 0;
    m_response_wait = 0;
    m_reading_time = 0;
    m_odd_sum = 0;
    m_even_sum = 0;
    m_redirect_count = 0;
    m_proxy_realm_tried = false;
    m_last_modified = -1;
    m_connection = nullptr; // not closed: HTTP connections belong to the cache
    m_progress = 0;
    m_server_key = {};
    m_path.clear();
    m_ftp_folder.clear();
    m_buffer_status.reset();
    m_request_data.reset();
}

bool CVFile::close(CError& err, bool keep_connection)
{
    m_end = false;
    // An upload is completed (and its outcome reported) before the handles go, without the
    // lock, so that a cancel from another thread can still interrupt it.
    const bool finished = finish_request(err);
    bool closed;
    {
        std::lock_guard lock(m_lock);
        closed = close_handles_locked(err, keep_connection);
    }
    // An FTP connection made by a URL open belongs to this object and goes with it.
    if (!keep_connection)
        close_ftp_by_url();
    return finished && closed;
}

bool CVFile::close_handles_locked(CError& err, bool keep_connection)
{
    bool ok = close_local_locked(err);
    if (!close_request_locked(err, keep_connection))
        ok = false;
    return ok;
}

bool CVFile::close_local_locked(CError& err)
{
    bool ok = true;
    if (m_fd >= 0)
    {
        // The descriptor is released even when close reports an error: keeping it would close
        // it a second time later, possibly after the number was given to another file.
        const int fault = injected_file_fault(FileOp::Close);
        const int rc = ::close(m_fd);
        const int error_number = fault != 0 ? fault : errno;
        m_fd = -1;
        if (fault != 0 || (rc != 0 && error_number != EINTR))
        {
            report_file_error(err, "close", m_path, "CVFile", error_number);
            ok = false;
        }
    }
    return ok;
}

void CVFile::set_cancel(int value, CError& err)
{
    std::lock_guard lock(m_lock);
    m_cancel = value;
    m_cancel_reported = false; // a new cancel has not been reported yet; a cleared one needs not
    if (value != 1)
        return;
    // A local file is closed at once. A network request belongs to the owner's thread, which
    // may be inside the library: it is told to stop, ends its transfer at its next step and
    // then finds the request closed.
    close_local_locked(err);
    cancel_request_locked();
}

int CVFile::cancel_flag() const
{
    std::lock_guard lock(m_lock);
    return m_cancel;
}

void CVFile::forget_reported_cancel()
{
    std::lock_guard lock(m_lock);
    forget_reported_cancel_locked();
}

void CVFile::forget_reported_cancel_locked()
{
    if (!m_cancel_reported)
        return;
    m_cancel = 0;
    m_cancel_reported = false;
}

void CVFile::report_cancelled(CError& err, std::string_view method, const std::string& subject)
{
    err.set(CError::kConnectionCancelled, "CVFile", method, subject);
    std::lock_guard lock(m_lock);
    if (m_cancel != 0)
        m_cancel_reported = true;
}

bool CVFile::is_local_open() const
{
    std::lock_guard lock(m_lock);
    return m_fd >= 0;
}

// ---- Opening local files ----------------------------------------------------------------

bool CVFile::open(const std::string& path, int mode, CError& err)
{
    return open_native(with_backslashes(path), mode,
                       mode != kModeWriteExisting && mode != kModeCreate, err, "open");
}

bool CVFile::open_local_link(const std::string& path, CError& err)
{
    if (path.find('\\') != std::string::npos)
    {
        err.set(CError::kOpenError, "CVFile", "verify_local_external", path);
        return false;
    }
    return open_native(with_backslashes(path), kModeRead, true, err, "open");
}

bool CVFile::verify_local_external(const std::string& path, CError& err)
{
    // Links to local files must be written with forward slashes; one with a backslash is
    // broken whether or not a file of that name exists.
    if (path.find('\\') != std::string::npos)
    {
        err.set(CError::kOpenError, "CVFile", "verify_local_external", path);
        return false;
    }
    CError open_err;
    if (!open_native(with_backslashes(path), kModeRead, false, open_err, "verify_local_external"))
    {
        err.set(CError::kOpenError, "CVFile", "verify_local_external", path);
        return false;
    }
    return true;
}

bool CVFile::open_native(const std::string& converted, int mode, bool fill_now, CError& err,
                         std::string_view method)
{
    {
        CError ignored;
        finish_request(ignored);
        std::lock_guard lock(m_lock);
        close_handles_locked(ignored, true);
    }
    close_ftp_by_url();
    m_connection = nullptr; // an HTTP connection stays in the cache
    m_end = false;
    m_pos = 0;
    m_fill = 0;
    m_fill_start = 0;
    m_buffer[0] = 0;
    m_buffer_status.reset();

    const std::string native = to_native_path(converted);
    if (native.empty())
    {
        // Another drive letter has no meaning here, nor has a network share.
        const bool drive = has_drive_letter(converted) && converted.rfind("\\\\", 0) != 0;
        err.set(drive ? CError::kInvalidDrive : CError::kPathNotFound, "CVFile", method, converted);
        return false;
    }
    std::int64_t size = -1;
    int fd = open_file(native, mode, size);
    int error_number = errno;
    bool searched = false;
    bool folder_found = false;
    if (fd < 0 && error_number == ENOENT && is_case_sensitive() != 1)
    {
        searched = true;
        // The site keeps its names without case, the file system does not: the model's
        // lower-cased name is looked up case-blind. Only a failed open pays for the search.
        const std::string real = find_case_blind(native, mode == kModeCreate, folder_found);
        if (!real.empty())
        {
            fd = open_file(real, mode, size);
            error_number = errno;
        }
    }
    if (fd < 0)
    {
        if (error_number == ENOENT &&
            (mode == kModeCreate || (searched ? !folder_found : !parent_folder_exists(native))))
            err.set(CError::kPathNotFound, "CVFile", method, converted);
        else
            report_file_error(err, method, converted, "CVFile", error_number);
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        m_fd = fd;
    }
    m_local_size = size;
    m_local_read = 0;
    m_path = converted;
    if (!fill_now)
        return true;
    fill(kBufferSize);
    if (m_buffer_status.failed())
    {
        err = m_buffer_status;
        return false;
    }
    return true;
}

// ---- The buffer fill --------------------------------------------------------------------

std::size_t CVFile::get_buffer(std::size_t n)
{
    return fill(n);
}

std::size_t CVFile::fill(std::size_t n)
{
    if (n == 0 || n > kBufferSize)
        n = kBufferSize;
    m_fill_start += m_fill;
    m_pos = 0;
    m_fill = 0;
    m_buffer[0] = 0;
    if (m_end)
        return 0;
    m_buffer_status.reset();

    std::size_t got = 0;
    bool local = false;
    bool network = false;
    {
        std::lock_guard lock(m_lock);
        local = m_fd >= 0;
        network = !local && m_request != nullptr;
    }
    if (local)
        got = read_local(m_buffer.get(), n - 1);
    else if (network)
        got = fill_from_network(n);
    else
        m_end = true; // nothing open (or closed by a cancel)
    m_fill = static_cast<std::int64_t>(got);
    m_buffer[got] = 0;
    return got;
}

// Reads until the count is reached or the file ends. A failed read is a file error in the
// buffer status, not the end of the file; the end flag is set either way so no reader loops.
// The lock is held for one read call at a time, so a cancel from another thread waits for one
// call at most, and a file it closed meanwhile ends the fill with what was read.
std::size_t CVFile::read_local(char* dest, std::size_t n)
{
    std::size_t got = 0;
    while (got < n)
    {
        ssize_t r;
        int error_number = 0;
        {
            std::lock_guard lock(m_lock);
            if (m_fd < 0)
                break; // closed by a cancel
            error_number = injected_file_fault(FileOp::Read);
            if (error_number != 0)
            {
                r = -1;
            }
            else
            {
                r = ::read(m_fd, dest + got, n - got);
                error_number = errno;
            }
        }
        if (r < 0)
        {
            if (error_number == EINTR)
                continue;
            report_file_error(m_buffer_status, "get_buffer", m_path, "CVFile", error_number);
            m_end = true;
            break;
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
        m_local_read += r;
        // A short read that reached the size the file had when it was opened is its end: asking
        // once more only to be told so costs a system call per file.
        if (got < n && m_local_size >= 0 && m_local_read >= m_local_size)
            break;
    }
    if (got < n)
        m_end = true;
    return got;
}

bool CVFile::ensure_data(std::size_t fill_size)
{
    if (m_pos < m_fill)
        return true;
    if (m_end)
        return false;
    fill(fill_size);
    return m_fill > 0;
}

bool CVFile::fill_if_used_up()
{
    return ensure_data(kBufferSize);
}

void CVFile::take_counted(std::size_t n)
{
    add_to_sums(m_buffer.get() + m_pos, n, m_fill_start + m_pos, m_odd_sum, m_even_sum);
    m_pos += static_cast<std::int64_t>(n);
}

void CVFile::consume(std::size_t n)
{
    n = std::min(n, static_cast<std::size_t>(m_fill - m_pos));
    take_counted(n);
}

// ---- Reading ----------------------------------------------------------------------------

bool CVFile::read(std::span<char> dest, std::size_t& count, CError& err, HWND progress)
{
    const std::size_t wanted = std::min(count, dest.size());
    m_progress = progress;
    std::size_t copied = 0;
    while (copied < wanted && ensure_data(kBufferSize))
    {
        const std::size_t n = std::min(static_cast<std::size_t>(m_fill - m_pos), wanted - copied);
        std::memcpy(dest.data() + copied, m_buffer.get() + m_pos, n);
        take_counted(n);
        copied += n;
    }
    m_progress = 0;
    if (copied < dest.size())
        dest[copied] = 0;
    count = copied;
    if (m_buffer_status.failed())
        err = m_buffer_status;
    return m_end;
}

std::size_t CVFile::read_line(char* dest, std::size_t capacity, CError& err)
{
    if (capacity == 0)
    {
        err.set(CError::kOutOfMemory, "CVFile", "read_line", "UNKNOWN");
        return 0;
    }
    std::size_t length = 0;
    while (ensure_data(kBufferSize))
    {
        const char c = m_buffer[static_cast<std::size_t>(m_pos)];
        if (c == 0 || c == '\n' || c == '\r')
        {
            take_counted(1);
            if (ensure_data(kBufferSize))
            {
                const char next = m_buffer[static_cast<std::size_t>(m_pos)];
                if (next == '\n' || next == '\r')
                    take_counted(1);
            }
            break;
        }
        if (length + 1 >= capacity) // the terminator needs the last place
        {
            err.set(CError::kOutOfMemory, "CVFile", "read_line", "UNKNOWN");
            break;
        }
        dest[length++] = c;
        take_counted(1);
    }
    dest[length] = 0;
    if (m_buffer_status.failed())
        err = m_buffer_status;
    return length;
}

std::size_t CVFile::read_quoted_line(char* dest, std::size_t capacity, CError& err)
{
    if (capacity == 0)
    {
        err.set(CError::kOutOfMemory, "CVFile", "read_quoted_line", "UNKNOWN");
        return 0;
    }
    std::size_t length = 0;
    int quotes = 0;
    bool full = false;
    while (quotes < 2)
    {
        if (!ensure_data(kBufferSize))
        {
            if (quotes == 1) // the data ended inside the quotes: close them
            {
                if (length + 1 >= capacity)
                    full = true;
                else
                    dest[length++] = '"';
            }
            break;
        }
        if (length + 1 >= capacity)
        {
            full = true;
            break;
        }
        const char c = m_buffer[static_cast<std::size_t>(m_pos)];
        dest[length++] = c;
        take_counted(1);
        if (c == '"')
            ++quotes;
    }
    dest[length] = 0;
    if (full)
    {
        err.set(CError::kOutOfMemory, "CVFile", "read_quoted_line", "UNKNOWN");
    }
    else
    {
        while (ensure_data(kBufferSize))
        {
            const char c = m_buffer[static_cast<std::size_t>(m_pos)];
            if (c != '\r' && c != '\n')
                break;
            take_counted(1);
        }
    }
    if (m_buffer_status.failed())
        err = m_buffer_status;
    return length;
}

bool CVFile::take_byte(unsigned char& byte)
{
    if (!ensure_data(kByteFillSize))
        return false;
    byte = static_cast<unsigned char>(m_buffer[static_cast<std::size_t>(m_pos++)]);
    return true;
}

unsigned char CVFile::read_byte()
{
    unsigned char byte = 0;
    take_byte(byte);
    return byte;
}

unsigned char CVFile::peek_byte()
{
    if (!ensure_data(kBufferSize))
        return 0;
    return static_cast<unsigned char>(m_buffer[static_cast<std::size_t>(m_pos)]);
}

// ---- Writing ----------------------------------------------------------------------------

bool CVFile::write(const void* bytes, std::size_t count, CError& err, HWND progress)
{
    const char* data = static_cast<const char*>(bytes);
    {
        std::lock_guard lock(m_lock);
        if (m_fd >= 0)
        {
            std::size_t written = 0;
            while (written < count)
            {
                ssize_t r;
                int error_number = injected_file_fault(FileOp::Write);
                if (error_number != 0)
                {
                    r = -1;
                }
                else
                {
                    r = ::write(m_fd, data + written, count - written);
                    error_number = errno;
                }
                if (r < 0)
                {
                    if (error_number == EINTR)
                        continue;
                    report_file_error(err, "write", m_path, "CVFile", error_number);
                    return false;
                }
                written += static_cast<std::size_t>(r);
            }
            return true;
        }
    }
    if (count == 0)
        return true;
    const std::size_t written = write_network(data, count, err, progress);
    if (written < count)
    {
        err.set(CError::kWriteError, "CVFile", "write", "UNKNOWN");
        return false;
    }
    return err.ok();
}

// ---- Images -----------------------------------------------------------------------------

void CVFile::read_image_data(CImageData& data, int element_type, CError& /*err*/)
{
    // The header is read from the file's start through read_byte's small fills; whatever an
    // earlier fill left is dropped.
    m_fill_start += m_fill;
    m_pos = 0;
    m_fill = 0;
    m_buffer[0] = 0;
    CImageHeaderReader reader(*this);
    reader.read(data, element_type);
}
