#include "agent/log_analyser_runner.h"

#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>

namespace
{
std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

// The last part of an address or path: what the fetched file is called here. Never a name
// that climbs out of the log folder.
std::string file_name_of(const std::string& source)
{
    std::string path = source;
    if (const std::size_t query = path.find_first_of("?#"); query != std::string::npos)
        path.erase(query);
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..")
        name.clear();
    return name;
}

std::string program_folder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}
} // namespace

int is_ftp_source(std::string_view text)
{
    return starts_with_no_case(text, "ftp:") ? 1 : 0;
}

std::string log_folder()
{
    const std::string data = user_data_folder();
    if (data.empty())
        return {};
    const std::string folder = data + "/logs";
    if (!ensure_folder_path(folder, 0700))
        return {};
    return folder + "/";
}

CFetchList make_fetch_list(std::string_view log_source, const std::string& folder,
                           std::vector<std::string>& rejected)
{
    CFetchList list;
    std::vector<std::string> names;
    const bool ftp = is_ftp_source(trimmed(log_source)) != 0;
    std::size_t from = 0;
    while (from <= log_source.size())
    {
        std::size_t end = log_source.find(';', from);
        if (end == std::string_view::npos)
            end = log_source.size();
        const std::string source = trimmed(log_source.substr(from, end - from));
        from = end + 1;
        if (source.empty())
            continue;
        std::string name = file_name_of(source);
        // Every source of a list is of the list's kind, so an FTP list never copies a local
        // file and a file list never reaches the network.
        if (name.empty() || (is_ftp_source(source) != 0) != ftp)
        {
            rejected.push_back(source);
            continue;
        }
        list.sources.push_back(source);
        names.push_back(std::move(name));
    }
    // Logs of one name from several places (every server's access.log) would overwrite each
    // other: the first keeps its name, a later one gets a number before its extension, never
    // the name another source has of its own. The order of the sources decides, so the same
    // list puts each source in the same file at every run, as the analyser's update expects.
    std::set<std::string> taken;
    const std::set<std::string> own(names.begin(), names.end());
    for (const std::string& name : names)
    {
        std::string chosen = name;
        if (taken.count(chosen) != 0)
        {
            const std::size_t dot = name.rfind('.');
            const bool has_extension = dot != std::string::npos && dot > 0;
            const std::string stem = has_extension ? name.substr(0, dot) : name;
            const std::string extension = has_extension ? name.substr(dot) : std::string();
            for (int n = 2; taken.count(chosen) != 0 || own.count(chosen) != 0; ++n)
            {
                chosen = stem;
                chosen.append("-").append(std::to_string(n)).append(extension);
            }
        }
        taken.insert(chosen);
        list.destinations.push_back(to_model_path(folder + chosen));
    }
    return list;
}

std::string log_analyser_program()
{
    std::string set = app_profile().get_string("Settings", "LogAnalyzerProgram");
    if (!set.empty())
        return set;
    return program_folder() + "/NetTracker";
}

std::vector<std::string> log_analyser_arguments(const std::string& folder)
{
    return {"reports", "-quiet", "-update", "-dir", folder};
}

CLogAnalyserRunner::~CLogAnalyserRunner()
{
    stop();
}

void CLogAnalyserRunner::set_command(std::string program, std::vector<std::string> arguments,
                                     std::string working_folder)
{
    m_program = std::move(program);
    m_arguments = std::move(arguments);
    m_working_folder = std::move(working_folder);
}

bool CLogAnalyserRunner::start()
{
    CError status;
    return m_control.start(status);
}

void CLogAnalyserRunner::stop()
{
    m_control.stop();
}

void CLogAnalyserRunner::run(CWorkerControl& control)
{
    std::vector<std::string> argv{m_program};
    argv.insert(argv.end(), m_arguments.begin(), m_arguments.end());
    CProcessOptions options;
    options.working_folder = m_working_folder;
    options.stdin_path = "/dev/null";
    CProcess process;
    if (!process.start(argv, options))
    {
        post_message(m_owner, kMsgAnalyserFailed, 0, 0);
        return;
    }
    while (!process.wait_for(std::chrono::milliseconds(100)))
        if (!control.should_continue())
        {
            // A stopped job does not wait for the analyser to finish its work.
            process.terminate();
            break;
        }
    const bool read = process.state() == CProcess::State::Exited;
    post_message(m_owner, kMsgAnalyserDone, static_cast<WPARAM>(read ? process.exit_code() : 0),
                 read ? 1 : 0);
}
