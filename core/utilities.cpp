#include "core/utilities.h"

#include "core/url.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/string_table.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace
{
constexpr int kFolderQuestionString = 33900;
constexpr int kNotAvailableString = 6228;

std::atomic<int> g_windows_nt{0};

std::mutex g_version_lock;
std::string g_version_text; // guarded by g_version_lock

bool exists(const std::string& native)
{
    struct stat st
    {
    };
    return ::stat(native.c_str(), &st) == 0;
}

// The mount type ("fuse.sshfs") of the mount that holds the native path, from this process's
// mount table: the entry with the longest mount point that is a folder prefix of the path.
std::string mount_type_of(const std::string& native)
{
    char resolved[PATH_MAX];
    if (::realpath(native.c_str(), resolved) == nullptr)
        return {};
    const std::string path(resolved);
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    std::string best_type;
    std::size_t best_length = 0;
    while (std::getline(table, line))
    {
        // id parent major:minor root mount-point options [optional...] - type source ...
        std::size_t field_start = 0;
        std::string mount_point;
        for (int field = 0; field < 5 && field_start != std::string::npos; ++field)
        {
            const std::size_t end = line.find(' ', field_start);
            if (field == 4)
                mount_point = line.substr(field_start, end - field_start);
            field_start = end == std::string::npos ? end : end + 1;
        }
        const std::size_t dash = line.find(" - ");
        if (mount_point.empty() || dash == std::string::npos)
            continue;
        const std::size_t type_start = dash + 3;
        const std::string type = line.substr(type_start, line.find(' ', type_start) - type_start);
        const bool prefix =
            mount_point == "/" ||
            (path.compare(0, mount_point.size(), mount_point) == 0 &&
             (path.size() == mount_point.size() || path[mount_point.size()] == '/'));
        if (prefix && mount_point.size() >= best_length)
        {
            best_length = mount_point.size();
            best_type = type;
        }
    }
    return best_type;
}

// The locale of the user's LANG/LC_* settings, made once; "C" when those name no installed
// locale.
locale_t user_locale()
{
    static const locale_t locale = []
    {
        locale_t made = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
        if (made == static_cast<locale_t>(0))
            made = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return made;
    }();
    return locale;
}

// The locale's time format without its seconds field and the separator in front of it.
std::string time_format_without_seconds(locale_t locale)
{
    std::string format = ::nl_langinfo_l(T_FMT, locale);
    for (std::size_t r = format.find("%r"); r != std::string::npos; r = format.find("%r"))
    {
        std::string ampm = ::nl_langinfo_l(T_FMT_AMPM, locale);
        if (ampm.empty() || ampm.find("%r") != std::string::npos)
            ampm = "%I:%M:%S %p";
        format.replace(r, 2, ampm);
    }
    for (std::size_t t = format.find("%T"); t != std::string::npos; t = format.find("%T"))
        format.replace(t, 2, "%H:%M:%S");
    for (std::size_t s = format.find("%S"); s != std::string::npos; s = format.find("%S"))
    {
        std::size_t begin = s;
        if (begin > 0 && format[begin - 1] != '%' && format[begin - 1] != ' ')
            --begin; // the ":" or "." before the seconds
        format.erase(begin, s + 2 - begin);
    }
    return format;
}

std::string format_time(const std::tm& tm, const std::string& format, locale_t locale)
{
    if (format.empty() || locale == static_cast<locale_t>(0))
        return {};
    char text[256];
    const std::size_t n = ::strftime_l(text, sizeof text, format.c_str(), &tm, locale);
    return std::string(text, n);
}
} // namespace

int check_windows_nt()
{
    g_windows_nt.store(0);
    return 0;
}

bool is_windows_nt()
{
    return g_windows_nt.load() == 1;
}

bool is_mbcs_code_page()
{
    return false;
}

std::string program_folder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string model = to_model_path(std::string(path, static_cast<std::size_t>(n)));
    model.erase(model.rfind('\\') + 1);
    return model;
}

int create_folder_path(std::string_view path, bool ask, const CFolderQuestion& confirm)
{
    std::string model(path);
    to_backslashes(model);
    std::size_t start = 0;
    bool skip_server = false;
    if (model.rfind("\\\\", 0) == 0)
    {
        start = 2;
        skip_server = true; // the first component behind "\\" names a server
    }
    bool asked = false;
    for (std::size_t sep = model.find('\\', start); sep != std::string::npos;
         sep = model.find('\\', sep + 1))
    {
        if (sep == start && start == 0)
            continue; // a leading "\" has no folder in front of it
        if (skip_server)
        {
            skip_server = false;
            continue;
        }
        const std::string native = to_native_path(model.substr(0, sep));
        if (!native.empty() && exists(native))
            continue;
        if (ask && !asked)
        {
            asked = true;
            std::string question = load_string(kFolderQuestionString);
            const std::size_t mark = question.find("%s");
            if (mark != std::string::npos)
                question.replace(mark, 2, to_native_path(model));
            if (!confirm || !confirm(question))
                return -1;
        }
        if (native.empty() || (::mkdir(native.c_str(), 0777) != 0 && errno != EEXIST))
            return 0;
    }
    return 1;
}

bool is_remote_or_optical_file_system(std::int64_t type, std::string_view mount_type)
{
    switch (static_cast<std::uint32_t>(type))
    {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x564C:     // NCP
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P (host shares of virtual machines)
    case 0x9660:     // ISO 9660
    case 0x15013346: // UDF
        return true;
    case 0x65735546: // FUSE: only its mount type tells a network file system
        for (const std::string_view network :
             {"fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs", "fuse.gcsfuse",
              "fuse.glusterfs", "fuse.smbnetfs", "fuse.gvfsd-fuse"})
            if (mount_type == network)
                return true;
        return false;
    default:
        return false;
    }
}

bool is_remote_or_cdrom(std::string_view path)
{
    if (!path.empty() && path.front() == '"')
        path.remove_prefix(1);
    if (path.empty() || path.front() == '\\' || path.size() < 2 || path[1] != ':')
        return true;
    std::string native = to_native_path(std::string(path.substr(0, path.find('"'))));
    if (native.empty())
        return false; // no such drive here
    // The path may name a file or folder still to be made: ask the nearest existing folder.
    struct statfs fs
    {
    };
    while (::statfs(native.c_str(), &fs) != 0)
    {
        const std::size_t slash = native.find_last_of('/');
        if (slash == std::string::npos || native == "/")
            return false;
        native.erase(slash == 0 ? 1 : slash);
    }
    const auto type = static_cast<std::int64_t>(fs.f_type);
    const std::string mount_type =
        static_cast<std::uint32_t>(type) == 0x65735546 ? mount_type_of(native) : std::string();
    return is_remote_or_optical_file_system(type, mount_type);
}

std::string unc_name_of(std::string_view /*drive*/)
{
    return {};
}

bool open_with_shell(std::string_view target, const std::vector<std::string>& parameters,
                     int /*show*/, std::string_view /*verb*/, CProcess* process)
{
    if (target.empty())
    {
        errno = ENOENT;
        return false;
    }
    if (has_url_scheme(target))
        return open_with_user_program(std::string(target));

    std::string native = to_native_path(std::string(target));
    if (native.empty())
    {
        errno = ENOENT;
        return false;
    }
    std::string program;
    struct stat st
    {
    };
    if (::stat(native.c_str(), &st) == 0)
    {
        if (!S_ISREG(st.st_mode) || ::access(native.c_str(), X_OK) != 0)
            return open_with_user_program(native);
        program = native;
        if (program.find('/') == std::string::npos)
            program = "./" + program; // a file here, not a name to look up on the PATH
    }
    else if (native.find('/') == std::string::npos)
    {
        program = find_program_on_path(native);
    }
    if (program.empty())
    {
        errno = ENOENT;
        return false;
    }

    std::vector<std::string> arguments;
    arguments.reserve(parameters.size() + 1);
    arguments.push_back(program);
    arguments.insert(arguments.end(), parameters.begin(), parameters.end());
    CProcessOptions options;
    const std::size_t slash = program.find_last_of('/');
    if (slash != std::string::npos)
        options.working_folder = program.substr(0, slash == 0 ? 1 : slash);
    options.new_session = true;
    CProcess started;
    if (!started.start(arguments, options))
        return false;
    if (process != nullptr)
        *process = std::move(started);
    else
        started.detach();
    return true;
}

bool has_invalid_file_name_chars(std::string_view name)
{
    return name.find_first_of("\"*/:<>?\\|") != std::string_view::npos;
}

std::string first_line_of(std::string& text)
{
    const std::size_t cr = text.find('\r');
    if (cr == std::string::npos)
    {
        std::string all = std::move(text);
        text.clear();
        return all;
    }
    std::string line = text.substr(0, cr);
    std::size_t rest = cr + 1;
    if (rest < text.size() && text[rest] == '\n')
        ++rest;
    while (text.compare(rest, 2, "\r\n") == 0)
        rest += 2;
    text.erase(0, rest);
    return line;
}

bool value_after_label(int label_string, std::string_view text, std::string& value)
{
    const std::string label = load_string(label_string);
    const std::size_t at = label.empty() ? std::string_view::npos : text.find(label);
    if (at == std::string_view::npos)
        return true;
    std::string_view rest = text.substr(at + label.size());
    const std::size_t bracket = rest.find('[');
    if (bracket != std::string_view::npos)
        rest = bracket >= 4 ? rest.substr(0, bracket - 4) : std::string_view();
    while (rest.substr(0, 2) == "\r\n")
        rest.remove_prefix(2);
    value.assign(rest);
    return true;
}

std::string format_date_time_text(std::int64_t time, int date_style, int time_style,
                                  bool time_first)
{
    if (time <= 0)
        return load_string(kNotAvailableString);
    const auto seconds = static_cast<std::time_t>(time);
    std::tm tm{};
    if (::localtime_r(&seconds, &tm) == nullptr)
        return {};
    const locale_t locale = user_locale();
    std::string time_text;
    if (time_style != 0 && locale != static_cast<locale_t>(0))
    {
        const std::string format = time_style == 1 ? time_format_without_seconds(locale)
                                                   : std::string(::nl_langinfo_l(T_FMT, locale));
        time_text = format_time(tm, format, locale);
    }
    if (date_style == 0)
        return time_text;
    std::string date_text;
    if (locale != static_cast<locale_t>(0))
        date_text = format_time(
            tm, date_style == 1 ? std::string(::nl_langinfo_l(D_FMT, locale)) : "%A, %B %d, %Y",
            locale);
    if (time_style == 0)
        return date_text;
    return time_first ? time_text + " " + date_text : date_text + " " + time_text;
}

void size_text(double bytes, std::string& out, bool two_decimals)
{
    double x = bytes / 1024.0;
    char unit = 'K';
    if (x >= 1073741824.0)
    {
        unit = 'T';
        x /= 1073741824.0;
    }
    else if (x >= 1048576.0)
    {
        unit = 'G';
        x /= 1048576.0;
    }
    else if (x >= 1024.0)
    {
        unit = 'M';
        x /= 1024.0;
    }
    char number[64];
    std::snprintf(number, sizeof number, (unit == 'K' && !two_decimals) ? "%-15.lf" : "%-15.2lf",
                  x);
    out = number;
    out.erase(out.find_last_not_of(" \t\r\n") + 1);
    out += ' ';
    out += unit;
    out += 'B';
}

std::string size_text_of(double bytes, bool two_decimals)
{
    std::string out;
    size_text(bytes, out, two_decimals);
    return out;
}

std::string format_file_version(const CFileVersion& version)
{
    char text[64];
    if (version.revision != 0)
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", version.major, version.minor, version.build,
                      version.revision);
    else if (version.build == 0)
        std::snprintf(text, sizeof text, "%d.%d", version.major, version.minor);
    else
        std::snprintf(text, sizeof text, "%d.%d.%d", version.major, version.minor, version.build);
    return text;
}

bool file_version_of(std::string_view file)
{
    std::string folder(file);
    to_backslashes(folder);
    folder.erase(folder.rfind('\\') + 1); // npos + 1 is 0: no folder at all
    const std::string own = program_folder();
    if (own.empty() || folder != own)
        return false;
    std::lock_guard lock(g_version_lock);
    g_version_text = format_file_version(kProgramVersion);
    return true;
}

std::string version_text(bool short_form)
{
    std::string text;
    {
        std::lock_guard lock(g_version_lock);
        text = g_version_text;
    }
    if (short_form)
    {
        const std::size_t first = text.find('.');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : text.find('.', first + 1);
        if (second != std::string::npos)
            text.erase(second);
    }
    return text;
}
