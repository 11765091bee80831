// event_log.cpp: the event log file.
#include "monitor/event_log.h"

#include "monitor/monitor_values.h"

#include "platform/folders.h"

#include <cstdlib>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::mutex g_log_lock;    // guards the path override
std::mutex g_append_lock; // serialises this process's appends and markings
std::string g_path_override;
} // namespace

// The path is worked out anew on each call, so a changed events folder takes effect with the next
// log access. An empty result means that no folder is known, and callers have to test for it.
std::string event_log_path()
{
    std::lock_guard<std::mutex> hold(g_log_lock);
    if (!g_path_override.empty())
        return g_path_override;
    std::string folder = monitor_values().events_folder;
    if (folder.empty())
    {
        folder = user_data_folder();
        return folder.empty() ? std::string() : folder + "/qxlog.txt";
    }
    // The events folder's parent: the user's data folder.
    folder.pop_back();
    // The folder is expected to end in a slash, which has just been dropped: "/data/events/"
    // became "/data/events" and gives "/data/qxlog.txt". A bare "events/" has no parent in its
    // text and gives "./qxlog.txt".
    const std::size_t slash = folder.rfind('/');
    return (slash == std::string::npos ? std::string(".") : folder.substr(0, slash)) + "/qxlog.txt";
}

void set_event_log_path_for_testing(std::string path)
{
    std::lock_guard<std::mutex> hold(g_log_lock);
    g_path_override = std::move(path);
}

std::FILE* open_event_log(int mode)
{
    const std::string path = event_log_path();
    if (path.empty())
        return nullptr;
    static const char* const modes[] = {"r", "a", "w", "r+"};
    if (mode < 0 || mode > 3)
        return nullptr;
    // The two modes that may create the file go through open(), since fopen() cannot set the
    // permissions. Modes 0 and 3 need a file that exists.
    if (mode == 1 || mode == 2)
    {
        // The log names the events and their sites: the user's own file.
        const int fd = ::open(
            path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (mode == 1 ? O_APPEND : O_TRUNC), 0600);
        if (fd < 0)
            return nullptr;
        std::FILE* file = ::fdopen(fd, modes[mode]);
        // fdopen() takes over the descriptor only when it succeeds; otherwise it still has to be
        // closed here.
        if (file == nullptr)
            ::close(fd);
        return file;
    }
    return std::fopen(path.c_str(), modes[mode]);
}

void append_event_log(std::uint32_t id, const std::string& text)
{
    std::string line;
    char head[16];
    // The head has a fixed width, 0x2a giving "0000002a,", and read_event_log_entry() cuts lines
    // at these offsets.
    std::snprintf(head, sizeof head, "%.8x,", id);
    line = head;
    for (char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    // Looked up before g_append_lock is taken, so the two locks are never held together.
    const std::string path = event_log_path();
    if (path.empty())
        return;
    std::lock_guard<std::mutex> hold(g_append_lock);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr)
    {
        ::close(fd);
        return;
    }
    // One write of the whole line, so another program's append cannot land inside it.
    std::setvbuf(file, nullptr, _IOFBF, line.size() + 16);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

long read_event_log_entry(std::FILE* file, std::string& text, bool skip_deleted, long* position)
{
    for (;;)
    {
        if (file == nullptr || std::feof(file))
            return -1;
        // Taken before the read, so it is the offset of the line's first character, where
        // mark_event_log_entries() puts its star.
        const long at = std::ftell(file);
        if (position != nullptr)
            *position = at;
        char buffer[2048];
        if (std::fgets(buffer, sizeof buffer, file) == nullptr)
            return -1;
        std::string line = buffer;
        // Eight digits and the comma make the shortest entry; a blank line therefore ends the
        // reading like the end of the file.
        if (line.size() < 9)
            return -1;
        if (skip_deleted && line[0] == '*')
            continue;
        // "0000002a,Started" with its line break gives id 42 and the text "Started", the break
        // being removed below. A marked line that is not skipped gives id 0, as the conversion
        // stops at the star.
        const long id = std::strtol(line.substr(0, 8).c_str(), nullptr, 16);
        text = line.size() > 9 ? line.substr(9) : std::string();
        if (!text.empty())
            text.pop_back();
        return id;
    }
}

void mark_event_log_entries(std::uint32_t id)
{
    std::FILE* file = open_event_log(3);
    if (file == nullptr)
        return;
    std::lock_guard<std::mutex> hold(g_append_lock);
    std::string text;
    long position = 0;
    for (;;)
    {
        // Lines already marked are passed over, so marking the same event again changes nothing.
        const long found = read_event_log_entry(file, text, true, &position);
        if (found < 0)
            break;
        if (static_cast<std::uint32_t>(found) != id)
            continue;
        // The start of the next line, to which reading returns. The seeks are also required by the
        // C library between reading and writing one stream. The star replaces a single digit, so
        // no later offset moves.
        const long here = std::ftell(file);
        std::fseek(file, position, SEEK_SET);
        std::fputc('*', file);
        std::fseek(file, here, SEEK_SET);
    }
    std::fclose(file);
}

void delete_event_log()
{
    const std::string path = event_log_path();
    if (!path.empty())
        ::unlink(path.c_str());
}

std::string read_failures_file(std::uint32_t job_id)
{
    const std::string path = job_failures_path(job_id);
    if (path.empty())
        return {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    std::string text;
    char buffer[4096];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    ok = std::ferror(file) == 0;
    std::fclose(file);
    // After a read error the file stays on disk, because it is removed only once its text has been
    // read in full.
    if (!ok)
        return {};
    ::unlink(path.c_str());
    return text;
}
