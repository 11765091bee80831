// file_commands.cpp: the File menu's commands: find, save, print, opening and reading sites, recent
// sites.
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

// ---- Find, save source, print -----------------------------------------------------------------

void CMainFrame::cmd_find(int which)
{
    // Outside Source mode the command does nothing, even if it is called without its update
    // handler.
    if (view_mode() != kModeSource)
        return;
    if (which == 0)
        m_view->show_find_dialog();
    else if (which == 1)
        m_view->find_next();
    else
        return m_view->show_replace_dialog();
    // Focus goes back to the pane after the find dialog call and after find next. Replace has
    // already returned, so it skips this step.
    m_view->focus_active_pane();
}

void CMainFrame::upd_find(CCommandUI& ui, int which)
{
    const bool loaded = view_mode() == kModeSource && m_view->is_source_loaded();
    // All three need loaded source. Find next also asks the view for source text, and replace asks
    // whether it can replace now.
    ui.enable(loaded && (which == 0   ? true
                         : which == 1 ? m_view->has_source_text()
                                      : m_view->can_replace()));
}

void CMainFrame::cmd_save_source(int)
{
    wxBusyCursor wait;
    m_view->save_source();
}

void CMainFrame::upd_save_source(CCommandUI& ui, int)
{
    ui.enable(m_view->can_save_source());
}

void CMainFrame::cmd_print_preview(int)
{
    m_view->on_file_print_preview();
}

void CMainFrame::upd_print_preview(CCommandUI& ui, int)
{
    ui.enable(m_view->can_print_preview() && site_open());
}

void CMainFrame::cmd_print(int)
{
    m_view->on_file_print();
}

void CMainFrame::upd_print(CCommandUI& ui, int)
{
    ui.enable(m_view->can_print() && site_open());
}

void CMainFrame::cmd_print_setup(int)
{
    if (is_quiet())
        return;
    wxPageSetupDialog dialog(this);
    dialog.ShowModal();
}

void CMainFrame::cmd_save(int save_as)
{
    save_site_map_command(save_as != 0);
}

void CMainFrame::upd_save(CCommandUI& ui, int)
{
    ui.enable(site_open() && !is_reading() && !is_checking());
}

void CMainFrame::cmd_export_list(int)
{
    m_view->export_list_view();
}

void CMainFrame::upd_export_list(CCommandUI& ui, int)
{
    ui.enable(!is_reading() && !is_checking() && site_open() && view_mode() == kModeList &&
              m_view->can_export_list());
}

// ---- Opening, reading, recent sites ---------------------------------------------------------

void CMainFrame::cmd_open_site(int)
{
    open_site({}, 1);
}

void CMainFrame::upd_open_site(CCommandUI& ui, int)
{
    ui.enable(stop_state() == 0 && !m_document.is_serialising());
}

void CMainFrame::upd_site_manager(CCommandUI& ui, int)
{
    ui.enable(site_open());
}

void CMainFrame::cmd_check_external(int)
{
    on_check_external_links();
}

// One menu item serves both states: it shows string 149 while an external check runs and string
// 148 otherwise. is_checking() is not tested, so a running check does not by itself disable the
// item.
void CMainFrame::upd_check_external(CCommandUI& ui, int)
{
    ui.set_text(load_string(m_document.is_checking_external() ? 149 : 148));
    ui.enable(site_open() && !is_reading() && stop_state() == 0);
}

void CMainFrame::cmd_stop_reading(int)
{
    on_stop_reading();
}

void CMainFrame::upd_stop_reading(CCommandUI& ui, int)
{
    ui.enable(m_document.is_scan_in_progress() && stop_state() == 0);
}

void CMainFrame::cmd_recent_site(int entry)
{
    const std::vector<std::string> entries = read_history();
    // The cast also covers a negative entry: -1 becomes the largest size and fails the test. The
    // history is read afresh here, so an index from an older menu may no longer fit.
    if (static_cast<std::size_t>(entry) >= entries.size())
        return;
    // The history is updated before the open call, because open_address() gets only a null
    // argument and so is not told which entry was chosen.
    add_to_history(entries[static_cast<std::size_t>(entry)], 0);
    open_address(nullptr);
}

void CMainFrame::upd_recent_site(CCommandUI& ui, int entry)
{
    // Entries count from 0, so entry 2 needs at least three addresses in the box. A pending stop
    // or a document being serialised disables every entry.
    ui.enable(static_cast<int>(m_address->GetCount()) > entry && stop_state() == 0 &&
              !m_document.is_serialising());
}
