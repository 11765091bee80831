// site_transfer.cpp: the document's transfers of the site's files over FTP: the deployment of
// the marked files, and the fetch of a remote page for an outside editor with the upload of
// the edited copies. Each transfer runs under the host's progress window on a worker thread;
// a failed login or transfer offers the FTP information, whose OK runs it again.
#include "document/plexarium_doc.h"
#include "document/transfer_monitor.h"

#include "core/url.h"
#include "engine/read/site_manager.h"
#include "maintenance/site_files.h"
#include "maintenance/site_operations.h"

#include <algorithm>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

CFtpTarget ftp_target_of(const CSiteInfo& site)
{
    return {site.FtpInfo.server, site.FtpInfo.username, site.FtpInfo.password};
}

std::string site_path_of(const CSiteManager* manager, std::string path)
{
    if (manager != nullptr)
        make_site_relative(manager->base_url(), path);
    return path.substr(0, path.find_first_of("?#"));
}

/// A status that says the user cancelled, not that the transfer failed.
bool was_cancelled(const CTransferMonitor& monitor, const CTransferResult& result)
{
    return monitor.cancelled() || result.status.get_code() == CError::kConnectionCancelled;
}
} // namespace

std::string CPlexariumDoc::get_deploy_ftp_server() const
{
    return m_site.FtpInfo.server;
}

/// Runs one transfer under the progress window until it works or the user gives up. A file
/// error on this side is shown as it is; a failed login or transfer shows the transfer error
/// dialog, whose FTP Info opens the site's FTP information and, when it was confirmed, runs the
/// transfer again with the new settings (before_retry first).
static CTransferResult run_with_retry(
    CPlexariumDoc& document, int caption,
    const std::function<CTransferResult(const CFtpTarget&, const TransferProgress&)>& run,
    const std::function<void(const CTransferResult&)>& before_retry = {})
{
    CDocumentHost& host = document.host();
    for (;;)
    {
        CTransferMonitor monitor;
        CTransferResult result;
        const CFtpTarget ftp = ftp_target_of(document.site());
        host.run_transfer(load_string(caption), monitor,
                          [&] { result = run(ftp, monitor.callback()); });
        if (result.ok() || result.nothing_to_send || was_cancelled(monitor, result))
            return result;
        if (result.status.is_file_error())
        {
            host.show_error(812,
                            result.message.empty() ? result.status.get_message() : result.message);
            return result;
        }
        const bool connect_failed = !monitor.state().started;
        if (!host.ask_transfer_error(result.status, connect_failed,
                                     result.password_sent_in_clear) ||
            document.edit_ftp_information() != 1)
            return result;
        if (before_retry)
            before_retry(result);
    }
}

int CPlexariumDoc::deploy_site()
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr || !is_local_site())
        return 0;
    std::vector<std::string> entries = files_to_deploy(*manager);
    const CDeploymentSummary summary = deployment_summary(*manager, entries);
    if (summary.files == 0)
    {
        host().show_information(916, load_string(916));
        return 0;
    }
    if (!host().ask_deploy_files(summary.files, summary.bytes))
        return 0;
    CSiteContext site;
    COperationResult context;
    if (!site_context_for(*manager, site, context))
    {
        host().show_error(812, context.message);
        return 0;
    }
    host().stop_list_fill();
    bool password_in_clear = false;
    const CTransferResult result = run_with_retry(
        *this, 917,
        [&](const CFtpTarget& ftp, const TransferProgress& progress)
        {
            CTransferResult run = ::deploy_files(site, *manager, ftp, entries, progress);
            password_in_clear = password_in_clear || run.password_sent_in_clear;
            return run;
        },
        // The files sent before the failure are unmarked: the next try sends the rest.
        [&](const CTransferResult&) { entries = files_to_deploy(*manager); });
    host().update_all_views(kHintSiteChanged);
    if (!result.ok())
        return 0;
    std::string text = load_string(955);
    if (password_in_clear)
        text += "\n\n" + load_string(9150);
    host().show_information(955, text);
    return 1;
}

bool CPlexariumDoc::fetch_for_editing(const std::string& address, const std::string& local_path)
{
    const CSiteManager* manager = site_manager();
    const std::string site_path = site_path_of(manager, address);
    std::string copy = local_path;
    to_forward_slashes(copy);
    // The copy lies at the site path below its folder, which is all that the fetch may write.
    if (!is_site_path(site_path) || !copy.ends_with(site_path))
        return false;
    const std::string folder = copy.substr(0, copy.size() - site_path.size());
    CError ignored;
    if (m_site.has_ftp_settings(0, 0, ignored) == 0)
        return false;
    const CTransferResult result = run_with_retry(
        *this, 684,
        [&](const CFtpTarget& ftp, const TransferProgress& progress)
        { return ::fetch_for_editing(ftp, site_path, folder, m_fetched, manager, progress); });
    if (!result.ok())
        return false;
    if (std::find(m_external_edits.begin(), m_external_edits.end(), site_path) ==
        m_external_edits.end())
        m_external_edits.push_back(site_path);
    return true;
}

void CPlexariumDoc::save_external_changes(std::vector<std::string>& paths)
{
    const CSiteManager* manager = site_manager();
    for (std::string& path : paths)
        path = site_path_of(manager, path);
    std::erase_if(paths, [this](const std::string& path) { return m_fetched.count(path) == 0; });
    if (paths.empty())
        return;
    std::vector<std::string> todo = paths;
    std::vector<std::string> sent;
    std::vector<std::string> unchanged;
    const ExternalEdits before = m_fetched;
    const auto collect = [&](const CTransferResult& run)
    {
        sent.insert(sent.end(), run.pages.begin(), run.pages.end());
        unchanged.insert(unchanged.end(), run.unchanged.begin(), run.unchanged.end());
    };
    run_with_retry(
        *this, 695,
        [&](const CFtpTarget& ftp, const TransferProgress& progress)
        {
            CTransferResult run = ::save_external_changes(ftp, todo, m_fetched, manager, progress);
            collect(run);
            return run;
        },
        // A retry sends what was not sent yet, the copy that failed still counting as changed.
        [&](const CTransferResult&)
        {
            std::erase_if(todo,
                          [&](const std::string& path)
                          {
                              return std::count(sent.begin(), sent.end(), path) != 0 ||
                                     std::count(unchanged.begin(), unchanged.end(), path) != 0;
                          });
            for (const std::string& path : todo)
                m_fetched[path].time = before.at(path).time;
        });
    for (const std::string& path : unchanged)
    {
        const std::string question =
            format_string(794, {kProductName, m_fetched.at(path).local_path});
        if (host().ask_yes_no(question) != kDlgYes)
            continue;
        std::string saved = m_fetched.at(path).local_path;
        if (!host().ask_open_path(saved, {}, "All files (*.*)|*.*||"))
            continue;
        std::error_code ec;
        if (!fs::is_regular_file(saved, ec))
        {
            host().show_error(856, format_string(856, {kProductName}));
            continue;
        }
        const CTransferResult run = run_with_retry(
            *this, 695,
            [&](const CFtpTarget& ftp, const TransferProgress& progress)
            { return upload_saved_file(ftp, path, saved, m_fetched, manager, progress); });
        sent.insert(sent.end(), run.pages.begin(), run.pages.end());
    }
    if (!sent.empty())
        refresh_pages(sent);
}
