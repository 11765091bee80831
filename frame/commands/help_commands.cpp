// help_commands.cpp: the Help menu's commands.
#include "document/command_ids.h"
#include "frame/commands/command_row.h"
#include "frame/main_frame.h"

#include "app/wx_menus.h"
#include "core/element.h"
#include "document/help_pages.h"
#include "document/menu_resources.h"
#include "document/open_site_form.h"
#include "engine/read/site_manager.h"
#include "frame/cool_bar.h"
#include "frame/info_status_bar.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"
#include "views/tree/web_tree_view.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/bmpcbox.h>
#include <wx/cshelp.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <map>

// ---- Help -----------------------------------------------------------------------------------

void CMainFrame::cmd_help(int which)
{
    switch (which)
    {
    case 0:
        return show_help_topic(0);
    case 1:
        return show_help_topic(current_help_context());
    case 2:
    {
        // The next click chooses the topic; the window clicked gives its help context.
        m_popup_help = true;
        // The false argument stops the constructor from starting context help itself, so the quiet
        // test below can still prevent it.
        wxContextHelp help(this, false);
        wxWindow* chosen = nullptr;
        if (!is_quiet() && help.BeginContextHelp(this))
            chosen = wxFindWindowAtPoint(wxGetMousePosition());
        // The flag covers only the wait for the click. It is cleared before the topic opens, and
        // in quiet mode too.
        m_popup_help = false;
        if (chosen != nullptr)
            show_help_topic(help_context_of_window(chosen));
        return;
    }
    default:
        return show_help_topic(0x10000 + kCmdTipsAndTechniques);
    }
}

// The tree's focus wins over the view's mode. Otherwise the mode number is added to the base, so
// the view topics must follow the order of the mode values.
int CMainFrame::current_help_context() const
{
    if (is_tree_focused())
        return kHelpContextFileTree;
    return kHelpContextViewBase + view_mode();
}

int CMainFrame::help_context_of_window(wxWindow* window) const
{
    // The click may land on a child control, so the walk goes up through the parents until it
    // meets a known pane. If it meets none, the result is 0, the same topic as plain help.
    for (wxWindow* at = window; at != nullptr; at = at->GetParent())
    {
        if (at == m_tree)
            return kHelpContextFileTree;
        if (at == m_view)
            return kHelpContextViewBase + view_mode();
        if (at == m_address)
            return 0x10000 + 234;
    }
    return 0;
}
