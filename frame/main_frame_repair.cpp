// main_frame_repair.cpp: what the document's repair commands ask of the main window: the input
// of Fix Link's new address, the error list, and the progress of a file operation.
#include "frame/main_frame.h"

#include "dialogs/dlg_confirm_replace.h"
#include "dialogs/dlg_error_list.h"
#include "dialogs/dlg_file_op_progress.h"
#include "dialogs/dlg_mendrake.h"
#include "dialogs/shared_dialogs.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/string_table.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

void CMainFrame::show_error_list(const std::string& caption, const std::string& label,
                                 const std::string& text)
{
    CDlgErrorList dialog(this, caption, label, text);
    dialog.ShowModal();
}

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
    const std::string root = manager != nullptr ? manager->base_url() : std::string();
    CDlgConfirmReplace dialog(this);
    dialog.set_files(to_native_path(root + source), to_native_path(root + destination));
    return dialog.DoModal();
}

void CMainFrame::begin_file_operation(const std::string& caption)
{
    end_file_operation();
    m_file_operation_caption = caption;
    set_status_text(caption);
    wxBeginBusyCursor();
    // Fixing a link names no source and destination.
    m_file_operation = new CDlgFileOpProgress(this, caption, caption == load_string(321));
    m_file_operation->Show();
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
    return true;
}

void CMainFrame::end_file_operation()
{
    if (m_file_operation == nullptr)
        return;
    m_file_operation->Hide();
    m_file_operation->Destroy();
    m_file_operation = nullptr;
    wxEndBusyCursor();
    set_status_text({});
}
