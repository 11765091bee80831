// transfer_job.h: a fetch or copy on a thread of its own: one source into a file, a caller's
// buffer or the Source View, or a list of sources into a list of files.
#pragma once

#include "core/error.h"
#include "engine/bus/events.h"
#include "engine/bus/worker_control.h"
#include "platform/window_messages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSourceViewServices;
class CVFile;

/// One background transfer. A source is an HTTP or HTTPS URL ("http..."), an FTP URL ("ftp...")
/// or a local path in the model's drive form. The destination is one of:
/// - a file (set_destination), written in 4096-byte blocks;
/// - the caller's buffer (set_buffer), which gets at most its size;
/// - the Source View (set_editor), which gets at most CSourceViewServices::kLoadLimit bytes and
///   is told when the page was longer;
/// - with set_transfer_list, each source into its own file, FTP sources over one connection;
///   the sources that fail are written to a "failures.txt" of the job (failures_path).
///
/// The owner window, when set, receives kMsgTransferDone (wParam: list sources that failed),
/// kMsgTransferFailed (wParam: this job), kMsgTransferProgress, kMsgTransferFileSize and
/// kMsgTransferConnected (engine/bus/events.h). A job that is stopped posts neither done nor
/// failed: its status then holds 36 "Connection cancelled". Without an owner the caller polls
/// get_state until kWorkerFinished. A receiver of kMsgTransferFailed compares its wParam with the
/// job it owns before using it: a message may still be queued for a job that was deleted since.
///
/// The owner sets the job up, starts and stops it on its user-interface thread; the setters and
/// the results are for the times when no transfer runs (before start, after kWorkerFinished or
/// on the done and failed messages). A job is reusable: a start after it finished runs a new
/// transfer with a new thread.
class CTransferJob
{
public:
    /// Bytes per block of a copy into a file, each followed by a progress message.
    static constexpr std::size_t kBlockSize = 4096;

    CTransferJob();
    /// Stops a running transfer first (waiting while pumping messages).
    ~CTransferJob();
    CTransferJob(const CTransferJob&) = delete;
    CTransferJob& operator=(const CTransferJob&) = delete;

    /// The window told of progress and the outcome; 0 for none.
    void set_owner_window(HWND window) { m_owner = window; }
    /// True: an HTTP source is fetched as a form POST (its query as the body).
    void set_mode(bool posted) { m_posted = posted; }
    /// Bounds each fetch of a source to this many milliseconds (CVFile::set_deadline); 0, the
    /// default, for the deadline of the fetch's kind.
    void set_deadline(std::int64_t milliseconds) { m_deadline_ms = milliseconds; }
    /// Credentials for FTP sources; the password is held in memory only.
    void set_ftp_user(const std::string& user) { m_ftp_user = user; }
    void set_ftp_password(const std::string& password) { m_ftp_password = password; }
    /// The caller's memory for a buffer transfer; null for none. It must outlive the transfer.
    /// A terminating zero follows the bytes only when they leave room for it.
    void set_buffer(char* buffer, std::size_t size)
    {
        m_buffer = buffer;
        m_buffer_size = buffer != nullptr ? size : 0;
    }
    /// The editor to load; null for none. It must outlive the transfer.
    void set_editor(CSourceViewServices* editor) { m_editor = editor; }
    /// The source of a single transfer. An HTTP source gets the Domino options of the element
    /// type (the robots fetch passes 1).
    void set_source(const std::string& source, int element_type);
    /// The file a single transfer writes (model path; missing folders are made); empty for a
    /// buffer or editor transfer.
    void set_destination(const std::string& destination) { m_destination = destination; }
    /// The pairs of a list transfer, taken in step while both lists have entries. Empty lists
    /// make the job a single transfer again.
    void set_transfer_list(std::vector<std::string> sources, std::vector<std::string> destinations)
    {
        m_sources = std::move(sources);
        m_destinations = std::move(destinations);
    }

    /// From kWorkerIdle or kWorkerFinished: kWorkerRunning and a new thread. In any other state
    /// nothing happens (true). False when no thread could be made; status then says why.
    bool start();
    /// Asks a running transfer to stop, cancels its readers and waits, delivering the calling
    /// thread's messages, until it finished. Returns at once when none runs.
    void stop();
    /// kWorkerIdle, kWorkerRunning, kWorkerStopRequested or kWorkerFinished.
    int get_state() const { return m_control.get_state(); }

    /// The outcome of the last transfer (of the last list entry tried, for a list transfer).
    const CError& status() const { return m_status; }
    /// The address an HTTP fetch ended at after redirects.
    const std::string& final_address() const { return m_final_address; }
    /// Bytes placed into the buffer or the editor by the last buffer transfer.
    std::size_t bytes_read() const { return m_bytes_read; }
    /// True when the last buffer transfer's source held more than it took.
    bool truncated() const { return m_truncated; }
    /// List entries done so far.
    int transfer_index() const { return m_transfer_index; }
    /// Sources of the last list transfer that failed.
    int failed_count() const { return static_cast<int>(m_failures.size()); }
    /// The model path of this job's "failures.txt", empty until a list transfer had failures.
    ///
    /// The file is read by other programs of the user (the agent's job leaves it for the
    /// monitor), so it lives in the user's shared temporary folder, not in this process's own
    /// one, which goes when the process exits. Each job has its own folder there (made once
    /// with mkdtemp, mode 0700), so two jobs, or two agents, never write the same file; the
    /// file keeps its well-known name, is mode 0600, and holds each failed source in full on a
    /// line ending in CR LF. A later list transfer of the job replaces it, or removes it when
    /// nothing failed. The reader deletes the file and its folder when done with them.
    const std::string& failures_path() const { return m_failures_path; }

private:
    void transfer_thread(CWorkerControl& control);
    bool transfer_list(CWorkerControl& control);
    bool transfer_one();
    bool copy_to_file(CVFile& source, CVFile& destination);
    bool copy_to_buffer(CVFile& source);
    bool is_running() const { return m_control.get_state() == kWorkerRunning; }
    void set_cancelled(std::string_view method);
    void write_failures();
    void remove_failures();
    void post(UINT msg, WPARAM wparam, LPARAM lparam) const;

    CError m_status;
    std::unique_ptr<CVFile> m_source_reader;      // made and deleted by the thread, under the
    std::unique_ptr<CVFile> m_destination_writer; // controller's lock; cancelled by stop
    std::string m_source;
    std::string m_destination;
    bool m_posted = false;
    std::string m_ftp_user;
    std::string m_ftp_password;
    std::vector<std::string> m_sources;
    std::vector<std::string> m_destinations;
    bool m_connected = false; // the list transfer has connected to its FTP server
    CSourceViewServices* m_editor = nullptr;
    HWND m_owner = 0;
    char* m_buffer = nullptr;
    std::size_t m_buffer_size = 0;
    int m_transfer_index = 0;
    std::int64_t m_deadline_ms = 0;
    std::string m_final_address;
    std::size_t m_bytes_read = 0;
    bool m_truncated = false;
    std::vector<std::string> m_failures;
    std::string m_failures_folder; // native, ending in "/"; made on the first failures
    std::string m_failures_path;
    // Last: the thread is stopped and joined before the data it uses go.
    CWorkerControl m_control;
};
