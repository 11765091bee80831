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

void CMainFrame::cmd_contributor_view(int)
{
    not_available_yet(*this, "Contributor View");
}
