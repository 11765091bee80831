// pending_operations.cpp: stand-ins for what the main window's commands call in parts of the
// program that are not built yet: the dialogs of the maintenance operations and other parts (the
// file tree's are views/tree/web_tree_view_pending.cpp, the document's
// document/plexarium_doc_pending.cpp). Each does nothing harmful: a test answers false, an action
// does nothing or says in the status bar that it is not available yet. Whoever builds one removes
// its stand-in here.
#include "frame/main_frame.h"

#include "core/element.h"
#include "platform/string_table.h"

#include <wx/msgdlg.h>

// ---- Dialogs and commands of other parts ----------------------------------------------------

namespace
{
void not_available_yet(CMainFrame& frame, const char* what)
{
    frame.set_status_text(format_string(9100, {what}));
}
} // namespace

bool CMainFrame::ask_no_active_content()
{
    return message_box(0, "No Active Content in Selected File",
                       wxOK | wxCANCEL | wxICON_INFORMATION) == wxOK;
}

void CMainFrame::report_defect(const std::string&)
{
    not_available_yet(*this, "Defect");
}

void CMainFrame::cmd_contributor_view(int)
{
    not_available_yet(*this, "Contributor View");
}

// The maintenance commands: their operations of the document above are stand-ins, so the
// commands say so instead of doing nothing. Whoever builds an operation calls it here again.
void CMainFrame::cmd_global_find(int replace)
{
    not_available_yet(*this, replace != 0 ? "Global Replace" : "Global Find");
}

void CMainFrame::cmd_fix_link(int)
{
    not_available_yet(*this, "Fix Link");
}

void CMainFrame::cmd_deploy_site(int approved)
{
    not_available_yet(*this,
                      approved != 0 ? "Mark all Approved files for Deployment" : "Deploy Site");
}
