// main_frame_repair.cpp: what the document's repair commands ask of the main window: the input
// of Fix Link's new address, the error list, the progress of a file operation, and the dialogs
// and the progress window of the transfers over FTP.
#include "frame/main_frame.h"

#include "core/url.h"
#include "dialogs/dlg_confirm_replace.h"
#include "dialogs/dlg_error_list.h"
#include "dialogs/dlg_file_op_progress.h"
#include "dialogs/dlg_ftp_info.h"
#include "dialogs/dlg_mendrake.h"
#include "dialogs/dlg_progress.h"
#include "dialogs/dlg_transfer.h"
#include "dialogs/shared_dialogs.h"
#include "document/transfer_monitor.h"
#include "engine/host/dialog_services.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

void CMainFrame::show_error_list(const std::string& caption, const std::string& label,
                                 const std::string& text)
{
    CDlgErrorList dialog(this, caption, label, text);
    dialog.print_title = caption;
    dialog.print = [this](const std::string& list, const std::string& title)
    {
        // The view prints the text it was last given, so the list and its title are set before
        // printing starts.
        m_view->set_print_text(list, title);
        m_view->on_file_print();
    };
    dialog.DoModal();
}

// The text goes both ways: it fills the field at first and receives the entry on OK. After a
// cancel it is unchanged.
bool CMainFrame::ask_input(const std::string& title, const std::string& empty_message,
                           std::string& text)
{
    CDlgInput dialog(this);
    dialog.caption = title;
    dialog.value = text;
    dialog.empty_value_message = empty_message;
    if (dialog.DoModal() != wxID_OK)
        return false;
    text = dialog.value;
    return true;
}

int CMainFrame::ask_link_repair(const CLinkRepairPreview& preview)
{
    CDlgMendrake dialog(this, preview);
    return dialog.DoModal();
}

int CMainFrame::confirm_replace(const std::string& source, const std::string& destination)
{
    // The document names site paths; the dialog looks at the files themselves.
    const CSiteManager* manager = m_document.site_manager();
    // The root is put straight in front of each path with no separator added. Without a site
    // manager it is empty and the paths are used as they stand.
    const std::string root = manager != nullptr ? manager->base_url() : std::string();
    CDlgConfirmReplace dialog(this);
    dialog.set_files(to_native_path(root + source), to_native_path(root + destination));
    return dialog.DoModal();
}

void CMainFrame::begin_file_operation(const std::string& caption)
{
    // An operation still showing is closed first. Busy cursors nest in wxWidgets, so each
    // wxBeginBusyCursor needs its own wxEndBusyCursor, and replacing the window alone would leave
    // the count one too high.
    end_file_operation();
    m_file_operation_caption = caption;
    set_status_text(caption);
    wxBeginBusyCursor();
    // Fixing a link names no source and destination.
    m_file_operation = new CDlgFileOpProgress(this, caption, caption == load_string(321));
    m_file_operation->Show();
    // Update paints the window now instead of waiting for the event loop.
    m_file_operation->Update();
}

bool CMainFrame::file_operation_item(const std::string& item)
{
    set_status_text(m_file_operation_caption + " " + item);
    if (m_file_operation != nullptr)
    {
        m_file_operation->set_file(item);
        m_file_operation->set_source(item, {});
    }
    // The answer is always to go on: this window offers no way to stop the operation.
    return true;
}

void CMainFrame::end_file_operation()
{
    // This test makes a second call harmless and keeps the busy cursor's end paired with its
    // beginning.
    if (m_file_operation == nullptr)
        return;
    // Destroy may free the window only later, so hiding it takes it off the screen at once.
    m_file_operation->Hide();
    m_file_operation->Destroy();
    m_file_operation = nullptr;
    wxEndBusyCursor();
    set_status_text({});
}

// ---- The site's files on its FTP server --------------------------------------------------------

namespace
{
/// The site model's questions, asked over the main window.
class CFrameDialogServices final : public CDialogServices
{
public:
    explicit CFrameDialogServices(CMainFrame& frame) : m_frame(frame) {}
    bool run_ftp_info_dialog(CFtpInfo& info) override
    {
        CDlgFtpInfo dialog(&m_frame, info);
        return dialog.DoModal() == wxID_OK;
    }
    bool ask_yes_no(const std::string& text) override
    {
        // Any answer other than kDlgYes counts as no.
        return m_frame.ask_yes_no(text) == kDlgYes;
    }

private:
    // Only a reference is kept, so the frame must outlive this object; the frame owns it and lets
    // it go in remove_dialog_services.
    CMainFrame& m_frame;
};
} // namespace

void CMainFrame::install_dialog_services()
{
    m_dialog_services = std::make_unique<CFrameDialogServices>(*this);
    // A bare pointer is registered while the frame keeps ownership, so remove_dialog_services has
    // to run before the frame's member goes away.
    set_dialog_services(m_dialog_services.get());
}

void CMainFrame::remove_dialog_services()
{
    // Only the frame's own services are taken out; if others have been installed since, they stay.
    // This precedes the reset so that no pointer to a freed object remains registered.
    if (installed_dialog_services() == m_dialog_services.get())
        set_dialog_services(nullptr);
    m_dialog_services.reset();
}

void CMainFrame::show_information(int string_id, const std::string& text)
{
    message_box(string_id, text, wxOK | wxICON_INFORMATION);
}

bool CMainFrame::ask_deploy_files(std::size_t files, std::uint64_t bytes)
{
    CDlgDeployFiles dialog(this, files, bytes);
    return dialog.DoModal() == wxID_OK;
}

bool CMainFrame::ask_transfer_error(const CError& status, bool connect_failed,
                                    bool password_in_clear)
{
    CDlgTransferError dialog(this, status, connect_failed, password_in_clear);
    return dialog.DoModal() == wxID_OK;
}

// Returns only once the job is done, so the job may refer to the caller's local variables. Without
// a progress window it runs on the calling thread, with no display and no Cancel.
void CMainFrame::run_transfer(const std::string& caption, CTransferMonitor& monitor,
                              const std::function<void()>& job)
{
    CDlgProgress progress;
    if (!progress.create(this))
    {
        job();
        return;
    }
    progress.window()->SetTitle(wxString::FromUTF8(caption));
    progress.set_label(load_string(948));
    progress.hide_path_line();
    progress.set_range(0, 100);
    progress.window()->Show();
    // The transfer blocks on the network; this thread keeps the window drawn and answers
    // Cancel, which stops the transfer before its next piece. libcurl's time-outs bound it.
    std::atomic<bool> finished{false};
    std::thread worker(
        [&]
        {
            // This runs on the worker thread, so the job must leave windows alone and report
            // through the monitor. It must also let no exception out, since one leaving a thread's
            // function ends the program.
            job();
            finished.store(true);
        });
    bool path_shown = false;
    while (!finished.load())
    {
        // Cancel is only a request: the loop goes on and the window stays until the job itself
        // returns.
        if (progress.poll_cancel())
            monitor.cancel();
        // The state is taken once a pass, so the tests and figures below all come from the same
        // reading.
        const CTransferMonitor::CState state = monitor.state();
        // The first label stays until the transfer has started; path_shown makes the change to the
        // second label and the path line happen once.
        if (state.started && !path_shown)
        {
            progress.set_label(load_string(694));
            progress.show_path_line();
            path_shown = true;
        }
        if (path_shown)
            progress.set_path_text(state.path);
        // A total of zero would mean dividing by zero, so the bar stays where it is. With 512 of
        // 2048 bytes done, 512 * 100 / 2048 gives 25; more done than the total is held at 100.
        if (state.total > 0)
            progress.set_pos(
                static_cast<int>(std::min<std::uint64_t>(100, state.done * 100 / state.total)));
        // The pause keeps this loop from using a whole processor while it waits, yet is short
        // enough for Cancel to feel immediate.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A std::thread must be joined before it is destroyed, or the program is terminated. The flag
    // is already set here, so the wait is brief.
    worker.join();
    progress.DestroyWindow();
}

bool CMainFrame::ask_no_active_content()
{
    CDlgNoActiveContent dialog(this);
    return dialog.DoModal() == wxID_YES;
}

void CMainFrame::rename_selected_file()
{
    const CSiteManager* manager = m_document.site_manager();
    std::string old_path = selected_element().get_path();
    if (manager == nullptr || old_path.empty())
        return;
    // The path is changed in place to one within the site, the form rename_file is given for both
    // names.
    make_site_relative(manager->base_url(), old_path);
    const std::size_t slash = old_path.find_last_of('/');
    if (slash == std::string::npos)
        return;
    // For "/docs/a.html" the last slash is at 5, so the name offered is "a.html".
    std::string name = old_path.substr(slash + 1);
    for (;;)
    {
        // A refused name stays in the variable, so the next round shows it again for correction.
        // Cancelling leaves without renaming.
        if (!ask_input("Rename", "You must enter the file's new name.", name))
            return;
        // A name is one step in the file's folder; a path would be a move.
        if (name.find_first_of("/\\") == std::string::npos && name != "." && name != "..")
            break;
        message_box(0, "A file name cannot contain \"/\" or \"\\\", nor be \".\" or \"..\".",
                    wxOK | wxICON_ERROR);
    }
    int leave_stub = 0;
    int fix_links = 1;
    // The folder part keeps its slash: "/docs/" and "b.html" make "/docs/b.html", so the file
    // stays in its folder.
    m_document.rename_file(old_path, old_path.substr(0, slash + 1) + name, leave_stub, fix_links,
                           0);
}
