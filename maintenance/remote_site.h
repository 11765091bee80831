// remote_site.h: the site's files on its FTP server: fetching a page into a local copy for an
// outside editor, sending the edited copies back ("Save External Changes"), and deploying the
// files marked for deployment. Each call blocks while it transfers: the document runs it on a
// worker thread and keeps its window alive, and cancels through the progress callback.
#pragma once

#include "maintenance/operation_result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CSiteManager;
struct CSiteContext;

/// The status texts of the deployment.
constexpr std::string_view kStatusApproved = "Approved";
constexpr std::string_view kStatusDeployed = "Deployed";

/// The site's FTP access as its settings hold it.
struct CFtpTarget
{
    std::string server;    // "ftp://" + host[:port] + the starting path on the server
    std::string user_name; // empty: anonymous
    std::string password;  // held here only; never logged, shown or put on a command line
};

/// What a transfer run did besides the common result.
struct CTransferResult : COperationResult
{
    bool tls_used = false;               // the login ran over TLS
    bool password_sent_in_clear = false; // a password went to the server without TLS
    bool nothing_to_send = false;        // a deployment list without files: nothing connected
    std::string local_copy;              // fetch_for_editing: the copy made
    /// save_external_changes: site paths whose copy was not changed since it was fetched (the
    /// document asks whether the file was saved elsewhere, then calls upload_saved_file).
    std::vector<std::string> unchanged;
};

/// Called before each file with its site path and after each piece with the bytes moved so far
/// in the run and the run's total; returning false cancels the run before its next piece.
using TransferProgress =
    std::function<bool(const std::string& path, std::uint64_t done, std::uint64_t total)>;

/// The FTP path of a site path: the server's starting path followed by the path. A page that
/// was redirected goes by its redirect target (with a manager that knows one); empty when the
/// path cannot be mapped (the target is another server's, or the path holds "..").
std::string to_ftp_path(const CFtpTarget& ftp, const std::string& site_path,
                        const CSiteManager* manager = nullptr);

/// One file fetched for an outside editor: its local copy and the copy's modification time
/// (nanoseconds) as of the fetch or the last upload.
struct CExternalEdit
{
    std::string local_path;
    std::int64_t time = 0;
};
/// The document's record of fetched files, by site path.
using ExternalEdits = std::map<std::string, CExternalEdit>;

/// Fetches the page at the site path from the FTP server into local_folder (the copy's path is
/// the site path below it; ".." and symbolic links out of it are refused) and records it in
/// edits, replacing an older entry. Without FTP settings: code 81 ("CopyFile"), nothing fetched.
CTransferResult fetch_for_editing(const CFtpTarget& ftp, const std::string& site_path,
                                  const std::string& local_folder, ExternalEdits& edits,
                                  const CSiteManager* manager = nullptr,
                                  const TransferProgress& progress = {});

/// Sends back every changed copy among paths: paths without an entry are removed from the list
/// (nothing connects when none is left); a copy not changed since its fetch goes to unchanged.
/// An entry's time moves forward before its upload, so a failed upload is not offered again
/// until the copy is saved anew. The first failing file stops the run; pages lists the site
/// paths sent, which the document reads again.
CTransferResult save_external_changes(const CFtpTarget& ftp, std::vector<std::string>& paths,
                                      ExternalEdits& edits, const CSiteManager* manager = nullptr,
                                      const TransferProgress& progress = {});

/// Sends a file the user saved elsewhere in place of the site path's copy, and remembers it as
/// the copy from now on. A file that is not there: code 3, nothing sent.
CTransferResult upload_saved_file(const CFtpTarget& ftp, const std::string& site_path,
                                  const std::string& saved_file, ExternalEdits& edits,
                                  const CSiteManager* manager = nullptr,
                                  const TransferProgress& progress = {});

/// Marks for deployment every page whose status reads "Approved" in any case; true when one
/// was marked.
bool mark_approved_for_deployment(CSiteManager& manager, CError& status);
/// The files marked for deployment (folders not counted); 0 without a manager.
std::size_t marked_for_deployment_count(const CSiteManager* manager);

/// What a deployment list holds, for the deployment dialog: its files and their bytes (each
/// file's size in the deployment tree plus one).
struct CDeploymentSummary
{
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};
/// The manager's list of marked entries (folders with a leading blank), as deploy_files takes it.
std::vector<std::string> files_to_deploy(const CSiteManager& manager);
CDeploymentSummary deployment_summary(const CSiteManager& manager,
                                      const std::vector<std::string>& entries);

/// Sends every file of the list from the site's folder (site.root) to the server, in order;
/// manager is the site's reading, whose deployment tree and graph change (code 69 while its
/// agents read). A sent file is
/// taken into the deployment tree again from disk, unmarked and given the status "Deployed";
/// a folder entry is unmarked. A list without files connects to nothing (nothing_to_send). The
/// first file that fails (missing on disk, a dropped connection) stops the run and stays
/// marked, as do the files after it; a cancel stops before the next file.
CTransferResult deploy_files(const CSiteContext& site, CSiteManager& manager, const CFtpTarget& ftp,
                             const std::vector<std::string>& entries,
                             const TransferProgress& progress = {});
