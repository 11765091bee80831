// main_frame_commands.cpp: the command table of the main window (every command number with its
// keys, handler and update rule), how menu items, keys and buttons reach it, and the handlers
// of the edit, view, list, Page View, browser, site, Quorset, help and deployment commands.
#include "frame/commands/command_row.h"
#include "frame/main_frame.h"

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

namespace
{

wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

using F = CMainFrame;

// Rows with a handler of their own and no update rule.
#define ROW_ALWAYS(id, keys, tip, run, arg)                                                        \
    {                                                                                              \
        id, keys, tip, &F::run, nullptr, arg, 0                                                    \
    }
#define ROW(id, keys, tip, run, update, arg)                                                       \
    {                                                                                              \
        id, keys, tip, &F::run, &F::update, arg, 0                                                 \
    }
#define ROW_CHECK(id, keys, tip, run, update, arg)                                                 \
    {                                                                                              \
        id, keys, tip, &F::run, &F::update, arg, kCommandCheckable                                 \
    }

// The active-content test of an element's content flags.
bool has_active_content(const CElement& element)
{
    const std::int32_t flags = element.get_content_flags();
    return flags != 0 && (flags & (0x02 | 0x40 | 0x80)) == 0;
}

} // namespace

const std::vector<CCommandRow>& CMainFrame::command_table()
{
    // clang-format off
    static const std::vector<CCommandRow> table = {
        // Edit commands routed to the focused pane.
        ROW(57635, "Ctrl+X", nullptr, cmd_cut, upd_cut, 0),
        ROW(57634, "Ctrl+C,Ctrl+Insert", nullptr, cmd_copy, upd_copy, 0),
        ROW(57637, "Ctrl+V,Shift+Insert", nullptr, cmd_paste, upd_paste, 0),
        ROW(32854, nullptr, nullptr, cmd_delete, upd_delete, 0),
        ROW(32857, "F2", nullptr, cmd_rename, upd_rename, 0),
        ROW_ALWAYS(32868, "Shift+Delete", "Delete", cmd_shift_delete, 0),
        ROW(32864, nullptr, nullptr, cmd_view_edit, upd_view_edit, 0),
        ROW(32865, nullptr, nullptr, cmd_view_edit, upd_view_edit, 1),
        ROW(32867, nullptr, nullptr, cmd_view_edit, upd_view_edit, 2),
        ROW(32866, nullptr, "Delete", cmd_view_edit, upd_view_edit, 3),
        // View modes, list kinds, new items, properties.
        ROW_CHECK(32804, "F5", nullptr, cmd_view_mode, upd_view_mode, kModePageView),
        ROW_CHECK(32809, "F6", nullptr, cmd_list_view, upd_view_mode, kModeList),
        ROW_CHECK(32806, "F7", nullptr, cmd_view_mode, upd_view_mode, kModeSource),
        ROW_CHECK(32807, "F8", nullptr, cmd_view_mode, upd_view_mode, kModeSiteProperties),
        ROW_CHECK(32805, "F9", nullptr, cmd_view_mode, upd_view_mode, kModeBrowser),
        ROW(32948, nullptr, nullptr, cmd_view_mode, upd_comparison_reports, kModeComparison),
        ROW_CHECK(32950, nullptr, "Statistics", cmd_site_props_order, upd_site_props_order, 0),
        ROW_CHECK(32951, nullptr, "Settings", cmd_site_props_order, upd_site_props_order, 1),
        ROW_CHECK(32772, nullptr, nullptr, cmd_list_kind, upd_list_kind, 0),
        ROW_CHECK(32773, nullptr, nullptr, cmd_list_kind, upd_list_kind, 1),
        ROW_CHECK(32774, nullptr, nullptr, cmd_list_kind, upd_list_kind, 2),
        ROW_CHECK(32775, nullptr, nullptr, cmd_list_kind, upd_list_kind, 3),
        ROW_CHECK(32776, nullptr, nullptr, cmd_list_kind, upd_list_kind, 4),
        ROW_CHECK(32794, nullptr, nullptr, cmd_list_kind, upd_list_kind, 5),
        ROW_CHECK(32795, nullptr, nullptr, cmd_list_kind, upd_list_kind, 6),
        ROW_CHECK(32771, nullptr, nullptr, cmd_list_kind, upd_list_kind, 7),
        ROW_CHECK(32796, nullptr, nullptr, cmd_list_kind, upd_list_kind, 8),
        ROW_CHECK(32778, nullptr, nullptr, cmd_list_kind, upd_list_kind, 9),
        ROW_CHECK(32797, nullptr, nullptr, cmd_list_kind, upd_list_kind, 10),
        ROW_CHECK(32798, nullptr, nullptr, cmd_list_kind, upd_list_kind, 11),
        ROW_CHECK(32779, nullptr, nullptr, cmd_list_kind, upd_list_kind, 12),
        ROW_CHECK(32780, nullptr, nullptr, cmd_list_kind, upd_list_kind, 13),
        ROW_CHECK(32781, nullptr, nullptr, cmd_list_kind, upd_list_kind, 14),
        ROW_CHECK(32793, nullptr, "List Pages Using Net.Data Macros", cmd_list_kind, upd_list_kind, 15),
        ROW_CHECK(32974, nullptr, nullptr, cmd_list_kind, upd_list_kind, 16),
        ROW_CHECK(32975, nullptr, "Work in Progress", cmd_list_kind, upd_list_kind, 17),
        ROW_CHECK(32976, nullptr, "Awaiting Approval", cmd_list_kind, upd_list_kind, 18),
        ROW_CHECK(32977, nullptr, "Approved", cmd_list_kind, upd_list_kind, 19),
        ROW_CHECK(32978, nullptr, "Deployed", cmd_list_kind, upd_list_kind, 20),
        ROW_CHECK(32980, nullptr, "Added Files", cmd_list_kind, upd_list_kind, 21),
        ROW_CHECK(32982, nullptr, "ModifiedFiles", cmd_list_kind, upd_list_kind, 22),
        ROW_CHECK(32792, nullptr, "List Net.Data Macros", cmd_list_kind, upd_list_kind, 23),
        ROW_CHECK(32931, nullptr, nullptr, cmd_list_kind, upd_list_kind, 24),
        ROW_CHECK(32933, nullptr, nullptr, cmd_list_kind, upd_list_kind, 25),
        ROW_CHECK(32936, nullptr, nullptr, cmd_list_kind, upd_list_kind, 26),
        ROW_CHECK(32934, nullptr, nullptr, cmd_list_kind, upd_list_kind, 27),
        ROW_CHECK(32937, nullptr, nullptr, cmd_list_kind, upd_list_kind, 28),
        ROW_CHECK(32940, nullptr, nullptr, cmd_list_kind, upd_list_kind, 29),
        ROW_CHECK(32941, nullptr, nullptr, cmd_list_kind, upd_list_kind, 30),
        ROW_CHECK(32786, nullptr, nullptr, cmd_list_kind, upd_list_kind, 31),
        ROW_CHECK(32981, nullptr, "Deleted Files", cmd_list_kind, upd_list_kind, 32),
        ROW_CHECK(32787, nullptr, nullptr, cmd_list_kind, upd_list_kind, 33),
        ROW_CHECK(32784, nullptr, nullptr, cmd_list_kind, upd_list_kind, 34),
        ROW_CHECK(32785, nullptr, nullptr, cmd_list_kind, upd_list_kind, 35),
        ROW_CHECK(32788, nullptr, nullptr, cmd_list_kind, upd_list_kind, 36),
        ROW_CHECK(32930, nullptr, nullptr, cmd_list_kind, upd_list_kind, 37),
        ROW_CHECK(32932, nullptr, nullptr, cmd_list_kind, upd_list_kind, 38),
        ROW_CHECK(32768, nullptr, nullptr, cmd_list_kind, upd_list_kind, 39),
        ROW_CHECK(32777, nullptr, nullptr, cmd_list_kind, upd_list_kind, 40),
        ROW_CHECK(32769, nullptr, nullptr, cmd_list_kind, upd_list_kind, 41),
        ROW_CHECK(32770, nullptr, nullptr, cmd_list_kind, upd_list_kind, 42),
        ROW_CHECK(32789, nullptr, nullptr, cmd_list_kind, upd_list_kind, 43),
        ROW_CHECK(32782, nullptr, nullptr, cmd_list_kind, upd_list_kind, 44),
        ROW_CHECK(32783, nullptr, nullptr, cmd_list_kind, upd_list_kind, 45),
        ROW_CHECK(32790, nullptr, nullptr, cmd_list_kind, upd_list_kind, 46),
        ROW_CHECK(32791, nullptr, nullptr, cmd_list_kind, upd_list_kind, 47),
        ROW(32811, nullptr, nullptr, cmd_new_item, upd_new_item, 0),
        ROW(32812, nullptr, nullptr, cmd_new_item, upd_new_item, 1),
        ROW(32855, "Alt+Enter", nullptr, cmd_properties, upd_properties, 0),
        ROW(32963, nullptr, nullptr, cmd_folder_properties, upd_folder_properties, 0),
        ROW_CHECK(793, nullptr, "Show the Tip of the Day on start up", cmd_tip_toggle,
                  upd_tip_toggle, 0),
        // External editors, find, print preview.
        ROW(32852, nullptr, nullptr, cmd_editor, upd_editor, 0),
        ROW(32813, "Ctrl+E", nullptr, cmd_editor, upd_editor, 0),
        ROW(32869, nullptr, nullptr, cmd_open_with, upd_editor, 0),
        ROW(32870, nullptr, nullptr, cmd_open_with, upd_editor, 1),
        ROW(32871, nullptr, nullptr, cmd_open_with, upd_editor, 2),
        ROW(57636, "Ctrl+F", nullptr, cmd_find, upd_find, 0),
        ROW(32856, "F3", nullptr, cmd_find, upd_find, 1),
        ROW(57641, "Ctrl+H", nullptr, cmd_find, upd_find, 2),
        ROW(32842, nullptr, nullptr, cmd_save_source, upd_save_source, 0),
        ROW(32841, nullptr, nullptr, cmd_print_preview, upd_print_preview, 0),
        // Page View, browser, site and list columns.
        ROW(32802, nullptr, nullptr, cmd_home_page, upd_home_page, 0),
        ROW_ALWAYS(32853, nullptr, nullptr, cmd_move_to_center, 0),
        ROW(32830, nullptr, nullptr, cmd_view_links, upd_view_links, 0),
        ROW(32799, nullptr, nullptr, cmd_recheck, upd_recheck, 0),
        ROW_CHECK(32828, nullptr, "Show Duplicate Links", cmd_link_filter, upd_link_filter, 1),
        ROW_CHECK(32827, nullptr, "Show External Links", cmd_link_filter, upd_link_filter, 2),
        ROW_CHECK(32825, nullptr, "Show Links to Images", cmd_link_filter, upd_link_filter, 4),
        ROW_CHECK(32826, nullptr, "Show Unrecognized Files", cmd_link_filter, upd_link_filter, 8),
        ROW_CHECK(32831, nullptr, nullptr, cmd_zoom, upd_zoom, 50),
        ROW_CHECK(32834, nullptr, nullptr, cmd_zoom, upd_zoom, 75),
        ROW_CHECK(32832, nullptr, nullptr, cmd_zoom, upd_zoom, 100),
        ROW_CHECK(32835, nullptr, nullptr, cmd_zoom, upd_zoom, 150),
        ROW_CHECK(32833, nullptr, nullptr, cmd_zoom, upd_zoom, 200),
        ROW_CHECK(32838, nullptr, nullptr, cmd_zoom_fit, upd_zoom_fit, 0),
        ROW(32837, nullptr, "Zoom In", cmd_zoom_step, upd_zoom_step, 1),
        ROW(32836, nullptr, "Zoom Out", cmd_zoom_step, upd_zoom_step, 0),
        ROW(32880, nullptr, "Go Back to Previous Page", cmd_browser, upd_browser, 0),
        ROW(32881, nullptr, "Go Forward to Next Page", cmd_browser, upd_browser, 1),
        ROW(32879, nullptr, "Refresh This Page", cmd_browser, upd_browser, 2),
        ROW(32877, nullptr, "Stop Loading This Page", cmd_browser, upd_browser, 3),
        ROW(32858, nullptr, nullptr, cmd_global_find, upd_global_find, 0),
        ROW(32859, nullptr, nullptr, cmd_global_find, upd_global_find, 1),
        ROW(57607, "Ctrl+P", nullptr, cmd_print, upd_print, 0),
        ROW(57603, "Ctrl+S", nullptr, cmd_save, upd_save, 0),
        ROW(57604, nullptr, nullptr, cmd_save, upd_save, 1),
        ROW(32843, nullptr, nullptr, cmd_reload, upd_reload, 0),
        ROW(32815, nullptr, nullptr, cmd_export_list, upd_export_list, 0),
        ROW_ALWAYS(32883, nullptr, nullptr, cmd_show_column, 1),
        ROW_ALWAYS(32900, nullptr, nullptr, cmd_show_column, 2),
        ROW_ALWAYS(33898, nullptr, nullptr, cmd_show_column, 3),
        ROW_ALWAYS(32882, nullptr, nullptr, cmd_show_column, 4),
        ROW_ALWAYS(32884, nullptr, nullptr, cmd_show_column, 5),
        ROW_ALWAYS(32956, nullptr, nullptr, cmd_show_column, 6),
        ROW_ALWAYS(32885, nullptr, nullptr, cmd_show_column, 7),
        ROW_ALWAYS(32887, nullptr, nullptr, cmd_show_column, 8),
        ROW_ALWAYS(32886, nullptr, nullptr, cmd_show_column, 9),
        ROW_ALWAYS(32952, nullptr, nullptr, cmd_show_column, 10),
        ROW_ALWAYS(32953, nullptr, nullptr, cmd_show_column, 11),
        ROW_ALWAYS(32895, nullptr, nullptr, cmd_show_column, 12),
        ROW_ALWAYS(33899, nullptr, nullptr, cmd_show_column, 13),
        ROW_ALWAYS(32960, nullptr, nullptr, cmd_show_column, 14),
        ROW_ALWAYS(32961, nullptr, nullptr, cmd_show_column, 15),
        ROW_ALWAYS(32962, nullptr, nullptr, cmd_show_column, 16),
        ROW_ALWAYS(32888, nullptr, nullptr, cmd_show_column, 17),
        ROW_ALWAYS(32889, nullptr, nullptr, cmd_show_column, 18),
        ROW_ALWAYS(32890, nullptr, nullptr, cmd_show_column, 19),
        ROW_ALWAYS(32896, nullptr, nullptr, cmd_show_column, 20),
        ROW_ALWAYS(32892, nullptr, nullptr, cmd_show_column, 21),
        ROW_ALWAYS(32893, nullptr, nullptr, cmd_show_column, 22),
        ROW_ALWAYS(32894, nullptr, nullptr, cmd_show_column, 23),
        ROW_ALWAYS(32901, nullptr, nullptr, cmd_list_columns, 0),
        ROW_ALWAYS(32902, nullptr, nullptr, cmd_list_columns, 1),
        // Quorset View.
        ROW_CHECK(32808, "F10", nullptr, cmd_quorset_view, upd_quorset_view, 0),
        ROW(32911, nullptr, nullptr, cmd_quorset_view, upd_quorset_view, 1),
        ROW(32907, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 0),
        ROW(32903, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 1),
        ROW(32906, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 2),
        ROW(32905, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 3),
        ROW(32904, nullptr, nullptr, cmd_quorset_list, upd_quorset_list, 4),
        ROW(32908, nullptr, "Next Page with Active Content", cmd_quorset_step, upd_quorset_step, 1),
        ROW(32909, nullptr, "Previous Page with Active Content", cmd_quorset_step,
            upd_quorset_step, 0),
        ROW_CHECK(32910, nullptr, nullptr, cmd_ignore_page, upd_ignore_page, 0),
        // Help, fix link, deployment.
        ROW_ALWAYS(57667, nullptr, nullptr, cmd_help, 0),
        ROW_ALWAYS(57671, nullptr, "Help", cmd_help, 0),
        ROW_ALWAYS(57670, "F1", "Help", cmd_help, 1),
        ROW_ALWAYS(57669, "Shift+F1", "Help", cmd_help, 2),
        ROW_ALWAYS(32874, nullptr, nullptr, cmd_help, 3),
        ROW(32954, nullptr, nullptr, cmd_fix_link, upd_fix_link, 0),
        ROW(32964, nullptr, nullptr, cmd_deploy_site, upd_deploy_site, 0),
        ROW(32965, nullptr, nullptr, cmd_deploy_mark, upd_deploy_mark, 1),
        ROW(32966, nullptr, nullptr, cmd_deploy_mark, upd_deploy_mark, 0),
        ROW(32967, nullptr, "Mark all Approved files for Deployment", cmd_deploy_site,
            upd_deploy_site, 1),
        // Opening, reading, recent sites.
        ROW(32844, "Ctrl+O", nullptr, cmd_open_site, upd_open_site, 0),
        ROW_ALWAYS(32840, nullptr, nullptr, cmd_preferences, 0),
        ROW(32803, nullptr, nullptr, cmd_send_mail, upd_site_manager, 0),
        ROW_ALWAYS(32873, nullptr, nullptr, cmd_welcome, 0),
        ROW(32801, nullptr, nullptr, cmd_check_external, upd_check_external, 0),
        ROW(32849, nullptr, nullptr, cmd_stop_reading, upd_stop_reading, 0),
        ROW(32845, nullptr, nullptr, cmd_recent_site, upd_recent_site, 0),
        ROW(32846, nullptr, nullptr, cmd_recent_site, upd_recent_site, 1),
        ROW(32847, nullptr, nullptr, cmd_recent_site, upd_recent_site, 2),
        ROW(32848, nullptr, nullptr, cmd_recent_site, upd_recent_site, 3),
        // Site, file and link-popup commands.
        ROW(252, "Ctrl+T", "Switch Sites", cmd_switch_site, upd_switch_site, 0),
        ROW_ALWAYS(32800, "Escape", "Cancel", cmd_escape, 0),
        ROW(32817, nullptr, nullptr, cmd_nothing, upd_enabled, 0),
        ROW_CHECK(32818, nullptr, nullptr, cmd_switch_site, upd_switch_site, 1),
        ROW_CHECK(32819, nullptr, nullptr, cmd_switch_site, upd_switch_site, 2),
        ROW(32820, nullptr, nullptr, cmd_tessals, upd_tessals, 0),
        ROW(32821, nullptr, nullptr, cmd_tessals, upd_site_manager, 1),
        ROW_ALWAYS(32822, nullptr, nullptr, cmd_monitor, 0),
        ROW(32823, nullptr, nullptr, cmd_save_external, upd_save_external, 0),
        ROW(32860, nullptr, "Load through FTP for editing", cmd_fetch_source, upd_fetch_source, 0),
        ROW(32861, "Ctrl+A", nullptr, cmd_select_all, upd_select_all, 0),
        ROW(32862, nullptr, nullptr, cmd_expand_all, upd_expand_all, 1),
        ROW(32863, nullptr, nullptr, cmd_expand_all, upd_expand_all, 0),
        ROW_ALWAYS(32875, nullptr, nullptr, cmd_web_link, 0),
        ROW_ALWAYS(32876, nullptr, nullptr, cmd_web_link, 1),
        ROW_ALWAYS(32912, nullptr, nullptr, cmd_drag_choice, 2),
        ROW_ALWAYS(32913, nullptr, nullptr, cmd_drag_choice, 1),
        ROW_ALWAYS(32914, nullptr, nullptr, cmd_drag_choice, 0),
        ROW(32915, nullptr, nullptr, cmd_source_link, upd_source_link, 32915),
        ROW(32916, nullptr, nullptr, cmd_source_link, upd_source_link, 32916),
        ROW(32917, nullptr, nullptr, cmd_source_link, upd_source_link, 32917),
        ROW(32918, nullptr, nullptr, cmd_source_link, upd_source_link, 32918),
        ROW(32919, nullptr, nullptr, cmd_source_link, upd_source_link, 32919),
        ROW(32920, nullptr, nullptr, cmd_source_link, upd_source_link, 32920),
        ROW(32921, nullptr, nullptr, cmd_source_link, upd_source_link, 32921),
        ROW(32922, nullptr, nullptr, cmd_source_link, upd_source_link, 32922),
        ROW(32923, nullptr, "Open With Other", cmd_source_link, upd_source_link, 32923),
        ROW(32924, nullptr, nullptr, cmd_source_link, upd_source_link, 32924),
        ROW(32925, nullptr, nullptr, cmd_source_link, upd_source_link, 32925),
        ROW(32926, nullptr, nullptr, cmd_source_link, upd_source_link, 32926),
        ROW(32927, nullptr, nullptr, cmd_source_link, upd_source_link, 32927),
        ROW(32955, nullptr, nullptr, cmd_source_link, upd_source_link, 32955),
        ROW(32942, nullptr, nullptr, cmd_reports, upd_reports, 0),
        ROW(32943, nullptr, nullptr, cmd_reports, upd_reports, 1),
        ROW(32983, nullptr, "Log Analysis HTML Reports", cmd_nothing, upd_disabled, 0),
        ROW(33850, nullptr, nullptr, cmd_compare_sites, upd_compare_sites, 0),
        ROW(57643, "Ctrl+Z", nullptr, cmd_undo, upd_undo, 0),
        ROW(57665, nullptr, nullptr, cmd_exit, upd_exit, 0),
        // The partner tools and the application's own.
        ROW(32824, nullptr, nullptr, cmd_defect, upd_defect, 0),
        ROW(32958, "F11", "Contributor View", cmd_contributor_view, upd_site_manager, 0),
        ROW_ALWAYS(57664, nullptr, nullptr, cmd_about, 0),
        ROW_ALWAYS(57606, nullptr, nullptr, cmd_print_setup, 0),
    };
    // clang-format on
    return table;
}

const CCommandRow* find_command_row(int command)
{
    static const std::map<int, const CCommandRow*> index = []
    {
        std::map<int, const CCommandRow*> rows;
        for (const CCommandRow& row : CMainFrame::command_table())
            rows.emplace(row.id, &row);
        return rows;
    }();
    const auto found = index.find(command);
    return found == index.end() ? nullptr : found->second;
}

std::string command_keys_of(int command)
{
    const CCommandRow* row = find_command_row(command);
    return row != nullptr && row->keys != nullptr ? row->keys : std::string();
}

bool is_command_checkable(int command)
{
    const CCommandRow* row = find_command_row(command);
    return row != nullptr && (row->flags & kCommandCheckable) != 0;
}

std::string command_text_of(int command)
{
    const std::string text = menu_text_of(command);
    if (!text.empty())
        return text;
    const CCommandRow* row = find_command_row(command);
    return row != nullptr && row->tip != nullptr ? row->tip : std::string();
}

// ---- Dispatch -------------------------------------------------------------------------------

void CMainFrame::bind_commands()
{
    std::vector<wxAcceleratorEntry> keys;
    for (const CCommandRow& row : command_table())
    {
        if (row.keys == nullptr)
            continue;
        std::string list = row.keys;
        std::size_t start = 0;
        while (start <= list.size())
        {
            const std::size_t comma = list.find(',', start);
            const std::string key = list.substr(start, comma - start);
            wxAcceleratorEntry entry;
            if (entry.FromString(wx(key)))
            {
                entry.Set(entry.GetFlags(), entry.GetKeyCode(), wx_id_of(row.id));
                keys.push_back(entry);
            }
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
    Bind(wxEVT_MENU, &CMainFrame::on_menu_command, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::on_update_command, this);
}

void CMainFrame::on_menu_command(wxCommandEvent& event)
{
    const int command = command_of_wx_id(event.GetId());
    if (command == 0 || find_command_row(command) == nullptr)
    {
        event.Skip();
        return;
    }
    run_command(command);
}

bool CMainFrame::run_command(int command)
{
    const CCommandRow* row = find_command_row(command);
    if (row == nullptr)
        return false;
    // A disabled command does not run, whether it comes from a menu, a key or a button: the
    // keys reach here without the menu having been updated first.
    if (row->update != nullptr)
    {
        CCommandUI ui;
        (this->*row->update)(ui, row->arg);
        if (!ui.enabled)
            return false;
    }
    m_last_command = command;
    (this->*row->run)(row->arg);
    return true;
}

CCommandUI CMainFrame::query_command(int command, int menu)
{
    CCommandUI ui;
    ui.menu = menu;
    const CCommandRow* row = find_command_row(command);
    if (row != nullptr && row->update != nullptr)
        (this->*row->update)(ui, row->arg);
    return ui;
}

void CMainFrame::on_update_command(wxUpdateUIEvent& event)
{
    const int command = command_of_wx_id(event.GetId());
    const CCommandRow* row = command != 0 ? find_command_row(command) : nullptr;
    if (row == nullptr)
    {
        event.Skip();
        return;
    }
    CCommandUI ui;
    const wxObject* source = event.GetEventObject();
    if (source != nullptr && source == m_file_menu)
        ui.menu = 1;
    else if (source != nullptr && source == m_edit_menu)
        ui.menu = 2;
    if (row->update != nullptr)
        (this->*row->update)(ui, row->arg);
    event.Enable(ui.enabled);
    // Only items made checkable may be checked: a popup built without the table's flags, or a
    // plain toolbar button, keeps its look.
    const auto* menu = dynamic_cast<const wxMenu*>(source);
    const wxMenuItem* menu_item = menu != nullptr ? menu->FindItem(event.GetId()) : nullptr;
    const bool checkable = menu != nullptr ? menu_item != nullptr && menu_item->IsCheckable()
                                           : (row->flags & kCommandCheckable) != 0;
    if (ui.check_set && checkable)
        event.Check(ui.checked);
    if (ui.text_set && ui.menu != 0)
    {
        const wxMenuItem* item =
            (ui.menu == 1 ? m_file_menu : m_edit_menu)->FindItem(event.GetId());
        const std::string keys = row->keys != nullptr ? row->keys : "";
        const wxString label = wx(wx_menu_label(ui.text, keys));
        if (item != nullptr && item->GetItemLabel() != label)
            event.SetText(label);
    }
}

void CMainFrame::build_menu()
{
    auto* bar = new wxMenuBar;
    for (const CMenuEntry& popup : menu_resource(kMenuMain))
    {
        auto* menu = new wxMenu;
        append_menu_entries(*menu, popup.entries, &command_keys_of, &is_command_checkable);
        bar->Append(menu, wx(popup.text));
    }
    SetMenuBar(bar);
    m_file_menu = bar->GetMenu(0);
    m_edit_menu = bar->GetMenu(1);
    m_view_menu = bar->GetMenu(2);
    show_comparison_menu_items(false);
}

void CMainFrame::show_comparison_menu_items(bool shown)
{
    const int baseline = wx_id_of(32818);
    const bool present = m_view_menu->FindItem(baseline) != nullptr;
    if (shown == present)
        return;
    if (!shown)
    {
        // The separator before the two site entries goes with them.
        const std::size_t count = m_view_menu->GetMenuItemCount();
        for (int i = 0; i < 3 && count >= 3; ++i)
            m_view_menu->Destroy(m_view_menu->FindItemByPosition(count - 1 - i));
        return;
    }
    m_view_menu->AppendSeparator();
    m_view_menu->Append(baseline, wx(wx_menu_label(menu_text_of(32818), "")));
    m_view_menu->Append(wx_id_of(32819), wx(wx_menu_label(menu_text_of(32819), "")));
}

// ---- Shared tests ---------------------------------------------------------------------------

bool CMainFrame::site_open() const
{
    return !m_document.no_site();
}

bool CMainFrame::is_reading() const
{
    return m_document.is_reading();
}

bool CMainFrame::is_checking() const
{
    return m_document.is_checking_external();
}

wxWindow* CMainFrame::focused_window() const
{
    return m_focus_for_testing != nullptr ? m_focus_for_testing : wxWindow::FindFocus();
}

bool CMainFrame::is_address_bar_focused() const
{
    const wxWindow* focus = focused_window();
    for (int depth = 0; focus != nullptr && depth < 3; ++depth, focus = focus->GetParent())
        if (focus == m_address)
            return true;
    return false;
}

bool CMainFrame::is_label_editing() const
{
    return m_tree->is_editing_label();
}

int CMainFrame::view_mode() const
{
    return m_view->get_view_mode();
}

CElement CMainFrame::selected_element() const
{
    CElement element;
    element.set_link_status(2);
    const CSiteManager* manager = m_document.site_manager();
    const std::string path = m_view->selected_path();
    if (manager == nullptr || path.empty())
        return element;
    CError status;
    if (!manager->element_of(path, element, status))
    {
        element = CElement();
        element.set_link_status(2);
    }
    return element;
}

bool CMainFrame::is_page_selected() const
{
    return !selected_element().get_path().empty();
}

bool CMainFrame::selected_has_active_content() const
{
    const CElement element = selected_element();
    return !element.get_path().empty() && has_active_content(element);
}

// ---- Edit commands --------------------------------------------------------------------------

void CMainFrame::edit_in_focus(int operation)
{
    if (is_address_bar_focused())
    {
        if (operation == 0)
            m_address->Cut();
        else if (operation == 1)
            m_address->Copy();
        else
            m_address->Paste();
        return;
    }
    if (is_label_editing())
    {
        if (operation == 0)
            m_tree->cut_label_text();
        else if (operation == 1)
            m_tree->copy_label_text();
        else
            m_tree->paste_label_text();
        return;
    }
    if (is_tree_focused())
    {
        if (operation == 0)
            m_tree->cut_selection();
        else if (operation == 1)
            m_tree->copy_selection();
        else
            m_tree->paste_selection();
        return;
    }
    if (operation == 0)
        m_view->cut();
    else if (operation == 1)
        m_view->copy();
    else
        m_view->paste();
}

void CMainFrame::cmd_cut(int)
{
    edit_in_focus(0);
}

void CMainFrame::cmd_copy(int)
{
    edit_in_focus(1);
}

void CMainFrame::cmd_paste(int)
{
    edit_in_focus(2);
}

// The Edit-menu label of an edit command for the focused pane: first the tree's, then by mode
// 2, 3 and 5; 0 when the label stays as it is.
int CMainFrame::edit_label_id(int tree_label, int source, int list, int quorset) const
{
    if (is_tree_focused())
        return tree_label;
    switch (view_mode())
    {
    case kModeSource:
        return source;
    case kModeList:
        return list;
    case kModeQuorset:
        return quorset;
    default:
        return 0;
    }
}

void CMainFrame::update_edit(CCommandUI& ui, int operation)
{
    if (is_address_bar_focused() || is_label_editing())
        return ui.enable(true);
    const int base = 512 + operation * 4; // Cut 512.., Copy 516.., Paste 520..
    if (ui.in_edit_menu())
        if (const int label = edit_label_id(base, base + 2, base + 1, base + 3); label != 0)
            ui.set_text(load_string(label));
    if (is_tree_focused())
        return ui.enable(operation == 2 ? m_tree->can_paste() : m_tree->can_delete());
    ui.enable(operation == 0   ? m_view->can_cut()
              : operation == 1 ? m_view->can_copy()
                               : m_view->can_paste());
}

void CMainFrame::upd_cut(CCommandUI& ui, int)
{
    update_edit(ui, 0);
}

void CMainFrame::upd_copy(CCommandUI& ui, int)
{
    update_edit(ui, 1);
}

void CMainFrame::upd_paste(CCommandUI& ui, int)
{
    update_edit(ui, 2);
}

void CMainFrame::cmd_delete(int)
{
    if (is_tree_focused())
        m_tree->delete_selection(0, 0);
    else
        m_view->delete_selection();
}

void CMainFrame::upd_delete(CCommandUI& ui, int)
{
    if (ui.in_edit_menu())
        if (const int label = edit_label_id(524, 526, 525, 527); label != 0)
            ui.set_text(load_string(label));
    ui.enable(is_tree_focused() ? m_tree->can_delete() : m_view->can_delete());
}

void CMainFrame::cmd_shift_delete(int)
{
    if (is_tree_focused())
        m_tree->delete_selection(0, 0);
    else
        m_view->cut();
}

void CMainFrame::cmd_rename(int)
{
    m_tree->rename();
}

void CMainFrame::upd_rename(CCommandUI& ui, int)
{
    ui.enable(is_tree_focused() ? m_tree->can_rename() : m_view->can_rename());
}

void CMainFrame::cmd_view_edit(int operation)
{
    switch (operation)
    {
    case 0:
        return m_view->cut();
    case 1:
        return m_view->copy();
    case 2:
        return m_view->paste();
    default:
        return m_view->delete_selection();
    }
}

void CMainFrame::upd_view_edit(CCommandUI& ui, int operation)
{
    ui.enable(operation == 0   ? m_view->can_cut()
              : operation == 1 ? m_view->can_copy()
              : operation == 2 ? m_view->can_paste()
                               : m_view->can_delete());
}

void CMainFrame::cmd_undo(int)
{
    if (is_address_bar_focused())
        return;
    if (is_label_editing())
        return m_tree->undo_label_edit();
    if (!is_tree_focused() && view_mode() == kModeSource)
        return m_view->undo();
    m_tree->undo_last();
}

void CMainFrame::upd_undo(CCommandUI& ui, int)
{
    if (is_address_bar_focused() || view_mode() == kModeContributor)
        return ui.enable(false);
    if (is_label_editing())
        return ui.enable(true);
    if (!is_tree_focused() && view_mode() == kModeSource)
        return ui.enable(m_view->can_undo());
    ui.enable(m_tree->can_undo());
}

void CMainFrame::cmd_select_all(int)
{
    // Ctrl+A in the address bar is its own: the text there is selected, so typing replaces it.
    if (is_address_bar_focused())
        return m_address->SelectAll();
    m_view->select_all();
}

void CMainFrame::upd_select_all(CCommandUI& ui, int)
{
    if (is_address_bar_focused())
        return ui.enable(true);
    ui.enable(!is_tree_focused() && m_view->can_select_all());
}

void CMainFrame::on_activate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive())
    {
        m_remembered_tree_focus = is_tree_focused();
        return;
    }
    if (m_remembered_tree_focus)
        m_tree->SetFocus();
    else
        m_view->focus_active_pane();
    m_view->check_source_changed();
}

// ---- View and list-kind commands ------------------------------------------------------------

void CMainFrame::cmd_view_mode(int mode)
{
    m_view->set_view_mode(mode);
}

void CMainFrame::cmd_list_view(int)
{
    m_view->show_list_view(m_view->list_kind());
}

void CMainFrame::upd_view_mode(CCommandUI& ui, int mode)
{
    const int current = view_mode();
    if (mode == kModeBrowser)
    {
        ui.set_check(current == kModeBrowser || current == kModeComparison);
        const bool target =
            is_tree_focused() ? m_tree->is_single_file_selected() : m_view->can_show_browser();
        return ui.enable(is_page_selected() && target);
    }
    ui.set_check(current == mode);
    if (mode == kModeSource)
        return ui.enable(site_open() && (is_tree_focused() ? m_tree->can_show_source()
                                                           : m_view->can_show_source()));
    ui.enable(site_open());
}

void CMainFrame::upd_comparison_reports(CCommandUI& ui, int)
{
    ui.enable(site_open() && !is_reading() && !is_checking() && m_comparison_phase != 0);
}

void CMainFrame::cmd_site_props_order(int order)
{
    m_view->set_site_props_order(order);
}

void CMainFrame::upd_site_props_order(CCommandUI& ui, int order)
{
    ui.set_check(m_view->get_site_props_order() == order);
    ui.enable(site_open());
}

void CMainFrame::cmd_list_kind(int kind)
{
    m_view->show_list_view(kind);
}

void CMainFrame::upd_list_kind(CCommandUI& ui, int kind)
{
    ui.set_check(m_view->list_kind() == kind);
    const bool open = site_open();
    switch (kind)
    {
    case 3:
    case 13:
        return ui.enable(open && m_document.is_local_site());
    case 14:
        return ui.enable(open && !m_document.is_local_site());
    case 21:
    case 22:
    case 32:
        return ui.enable(open && m_document.site().ManagedSite != 0 && m_comparison_phase == 0 &&
                         m_document.has_managed_change_data());
    default:
        return ui.enable(open);
    }
}

void CMainFrame::cmd_new_item(int html)
{
    m_tree->SetFocus();
    if (html != 0)
        m_tree->new_html_file();
    else
        m_tree->new_folder();
}

void CMainFrame::upd_new_item(CCommandUI& ui, int)
{
    ui.enable(m_tree->can_create_item() && view_mode() != kModeContributor &&
              view_mode() != kModeQuorset);
}

void CMainFrame::cmd_properties(int)
{
    const CSiteManager* manager = m_document.site_manager();
    if (view_mode() != kModeContributor)
    {
        if (manager == nullptr)
            return;
        const CElement chosen = selected_element();
        CElement element;
        CError status;
        if (!manager->element_of(chosen.get_path(), element, status))
            return;
        return show_file_properties(element);
    }
    std::vector<std::string> paths;
    m_tree->get_selected_paths(paths);
    if (paths.empty())
    {
        message_box(961, load_string(961), wxOK | wxICON_ERROR);
        return;
    }
    CElement element;
    CError status;
    if (manager == nullptr || !manager->element_of(paths.front(), element, status))
        element = CElement();
    if (element.get_path().empty() && manager != nullptr &&
        manager->directory_lookup(paths.front()))
    {
        element.set_path(paths.front());
        element.set_type(20);
    }
    if (!element.get_path().empty())
        return show_file_properties(element);
    message_box(968, format_string(968, {kProductName}), wxOK | wxICON_INFORMATION);
}

void CMainFrame::upd_properties(CCommandUI& ui, int)
{
    ui.enable(is_tree_focused() ? m_tree->is_single_file_selected()
                                : m_view->can_show_properties());
}

void CMainFrame::cmd_folder_properties(int)
{
    std::vector<std::string> paths;
    m_tree->get_selected_paths(paths);
    if (paths.empty())
    {
        message_box(961, load_string(961), wxOK | wxICON_ERROR);
        return;
    }
    CElement element;
    element.set_path(paths.front());
    element.set_type(20);
    show_file_properties(element);
}

void CMainFrame::upd_folder_properties(CCommandUI& ui, int)
{
    ui.enable(m_tree->has_single_selection());
}

void CMainFrame::cmd_tip_toggle(int)
{
    CProfile& profile = app_profile();
    profile.write_int("Tip", "StartUp", profile.get_int("Tip", "StartUp", 0) == 0 ? 1 : 0);
}

void CMainFrame::upd_tip_toggle(CCommandUI& ui, int)
{
    ui.set_check(app_profile().get_int("Tip", "StartUp", 0) == 0);
}

// ---- Find, save source, print -----------------------------------------------------------------

void CMainFrame::cmd_find(int which)
{
    if (view_mode() != kModeSource)
        return;
    if (which == 0)
        m_view->show_find_dialog();
    else if (which == 1)
        m_view->find_next();
    else
        return m_view->show_replace_dialog();
    m_view->focus_active_pane();
}

void CMainFrame::upd_find(CCommandUI& ui, int which)
{
    const bool loaded = view_mode() == kModeSource && m_view->is_source_loaded();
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

// ---- Page View ------------------------------------------------------------------------------

void CMainFrame::cmd_home_page(int)
{
    wxBusyCursor wait;
    const CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return;
    m_document.select_page(manager->starting_page());
    m_view->SetFocus();
    m_view->update_and_center();
}

void CMainFrame::upd_home_page(CCommandUI& ui, int)
{
    ui.enable(site_open() && view_mode() != kModeContributor);
}

void CMainFrame::cmd_move_to_center(int)
{
    m_view->center_on_selected();
}

void CMainFrame::cmd_view_links(int)
{
    m_view->view_links();
}

void CMainFrame::upd_view_links(CCommandUI& ui, int)
{
    ui.enable(m_view->can_view_links());
}

void CMainFrame::cmd_link_filter(int bit)
{
    wxBusyCursor wait;
    const int bits = m_document.page_view_filter();
    m_document.apply_page_view_filter((bits & bit) != 0 ? bits & ~bit : bits | bit);
    m_view->Refresh(true);
}

void CMainFrame::upd_link_filter(CCommandUI& ui, int bit)
{
    ui.set_check((m_document.page_view_filter() & bit) != 0);
    ui.enable(view_mode() == kModePageView && site_open());
}

void CMainFrame::apply_zoom(float zoom)
{
    m_view->set_zoom(zoom);
    m_view->set_fit(false);
    m_document.layout_page_view(0);
    m_view->update_and_center();
}

void CMainFrame::cmd_zoom(int percent)
{
    apply_zoom(static_cast<float>(percent) / 100.0f);
}

void CMainFrame::upd_zoom(CCommandUI& ui, int percent)
{
    ui.set_check(!m_view->is_fit() &&
                 m_view->zoom() == static_cast<float>(percent) / 100.0f); // exact, as set
    ui.enable(view_mode() == kModePageView && site_open());
}

void CMainFrame::cmd_zoom_fit(int)
{
    m_view->set_fit(true);
    m_document.layout_page_view(0);
    update_all_views(kHintSiteChanged);
}

void CMainFrame::upd_zoom_fit(CCommandUI& ui, int)
{
    ui.set_check(m_view->is_fit());
    ui.enable(view_mode() == kModePageView && site_open());
}

void CMainFrame::cmd_zoom_step(int in)
{
    const float zoom = m_view->zoom();
    const float next = in != 0 ? zoom_in_step(zoom) : zoom_out_step(zoom);
    if (next != zoom)
        apply_zoom(next);
}

void CMainFrame::upd_zoom_step(CCommandUI& ui, int in)
{
    const float zoom = m_view->zoom();
    ui.enable((in != 0 ? zoom < 2.0f : zoom > 0.5f) && view_mode() == kModePageView && site_open());
}

void CMainFrame::cmd_recheck(int)
{
    const CElement element = selected_element();
    if (element.is_external())
    {
        m_view->recheck_external();
        update_all_views(kHintSiteChanged);
    }
    else if (is_tree_focused())
        m_tree->recheck_selection();
    else
        m_view->recheck_selection();
}

void CMainFrame::upd_recheck(CCommandUI& ui, int)
{
    if (is_reading())
        return ui.enable(false);
    std::string label;
    if (is_tree_focused())
        m_tree->recheck_label(label);
    else
        m_view->recheck_label(label);
    if (!label.empty())
        ui.set_text(label);
    ui.enable(is_tree_focused() ? m_tree->can_recheck() : m_view->can_recheck());
}

// ---- Browser --------------------------------------------------------------------------------

void CMainFrame::cmd_browser(int which)
{
    switch (which)
    {
    case 0:
        return m_view->browser_back();
    case 1:
        return m_view->browser_forward();
    case 2:
        return m_view->browser_refresh();
    default:
        return m_view->browser_stop();
    }
}

void CMainFrame::upd_browser(CCommandUI& ui, int which)
{
    switch (which)
    {
    case 0:
        return ui.enable(m_view->can_browser_back());
    case 1:
        return ui.enable(m_view->can_browser_forward());
    case 2:
        return ui.enable(!m_view->is_browser_busy());
    default:
        return ui.enable(m_view->is_browser_busy());
    }
}

// ---- Site commands --------------------------------------------------------------------------

void CMainFrame::upd_global_find(CCommandUI& ui, int replace)
{
    if (replace != 0)
        return ui.enable(site_open() && !m_document.is_busy() && m_document.is_local_site());
    ui.enable(site_open() && !is_reading());
}

void CMainFrame::cmd_reload(int)
{
    if (m_comparison_phase == 0)
    {
        reload_site(1, 0);
        return;
    }
    CProfile& profile = app_profile();
    const std::string baseline = profile.get_string("Settings", "LastBaseline");
    const std::string comparison = profile.get_string("Settings", "LastComparison");
    if (baseline.empty() || comparison.empty())
        return;
    m_reversed = false;
    m_comparison_phase = 1;
    m_comparison_address = comparison;
    m_shown_site = 1;
    open_site(baseline, 0);
}

void CMainFrame::upd_reload(CCommandUI& ui, int)
{
    if (ui.in_file_menu())
        ui.set_text(load_string(m_comparison_phase == 0 ? 544 : 545));
    ui.enable(site_open() && stop_state() == 0);
}

void CMainFrame::cmd_show_column(int column)
{
    m_view->show_list_column(column);
}

void CMainFrame::cmd_list_columns(int reset)
{
    if (reset != 0)
        m_view->reset_list_columns();
    else
        m_view->hide_list_column();
}

// ---- Quorset View ---------------------------------------------------------------------------

void CMainFrame::cmd_quorset_view(int)
{
    if (m_document.has_quorset_pages() == 0)
    {
        message_box(230, load_string(230), wxOK | wxICON_INFORMATION);
        return;
    }
    if (!selected_has_active_content())
    {
        if (!ask_no_active_content())
            return;
        const std::string path = m_view->first_quorset_page();
        if (path.empty())
        {
            message_box(231, load_string(231), wxOK | wxICON_INFORMATION);
            return;
        }
        m_document.select_page(path);
        m_view->update_and_center();
    }
    m_view->set_view_mode(kModeQuorset);
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::show_quorset_view()
{
    if (!selected_has_active_content())
    {
        const std::string path = m_view->first_quorset_page();
        if (path.empty())
        {
            const int id = m_document.has_quorset_pages() != 0 ? 231 : 230;
            message_box(id, load_string(id), wxOK | wxICON_INFORMATION);
            return;
        }
        m_document.select_page(path);
        m_view->update_and_center();
    }
    m_view->set_view_mode(kModeQuorset);
}

void CMainFrame::upd_quorset_view(CCommandUI& ui, int popup)
{
    if (popup == 0)
        ui.set_check(view_mode() == kModeQuorset);
    const bool target =
        is_tree_focused() ? m_tree->is_single_file_selected() : m_view->can_show_quorset_view();
    ui.enable(m_view->is_browser_available() && target &&
              (popup == 0 || selected_has_active_content()));
}

void CMainFrame::cmd_quorset_list(int which)
{
    switch (which)
    {
    case 0:
        return m_view->quorset_view_links();
    case 1:
        return m_view->delete_quorset_entries();
    case 2:
        return m_view->quorset_show_in_source_view();
    case 3:
        return m_view->quorset_show_in_browser_view();
    default:
        return m_view->quorset_show_entry_properties();
    }
}

void CMainFrame::upd_quorset_list(CCommandUI& ui, int which)
{
    if (which == 1)
        return ui.enable(m_view->quorset_can_delete() && !is_reading() && !is_checking());
    if (which == 2)
        return ui.enable(m_view->quorset_can_show_source());
    ui.enable(m_view->quorset_has_one_selected());
}

void CMainFrame::cmd_quorset_step(int next)
{
    if (next != 0)
        m_view->next_quorset_page();
    else
        m_view->previous_quorset_page();
}

void CMainFrame::upd_quorset_step(CCommandUI& ui, int next)
{
    ui.enable(view_mode() == kModeQuorset &&
              (next != 0 ? m_view->has_next_quorset_page() : m_view->has_previous_quorset_page()));
}

void CMainFrame::cmd_ignore_page(int)
{
    m_document.toggle_ignore_page();
}

void CMainFrame::upd_ignore_page(CCommandUI& ui, int)
{
    ui.set_check(m_document.is_page_ignored());
    if (view_mode() == kModeContributor)
        return ui.enable(false);
    const bool target =
        is_tree_focused() ? m_tree->is_single_file_selected() : m_view->can_open_list_selection();
    ui.enable(site_open() && selected_has_active_content() && target);
}

// ---- Fix link and deployment ----------------------------------------------------------------

void CMainFrame::upd_fix_link(CCommandUI& ui, int)
{
    ui.enable(!is_tree_focused() && site_open() && !is_reading() && !is_checking() &&
              m_document.is_local_site() && m_view->can_fix_link());
}

void CMainFrame::upd_deploy_site(CCommandUI& ui, int)
{
    ui.enable(site_open() && m_document.is_local_site() && !is_reading() && !is_checking());
}

void CMainFrame::cmd_deploy_mark(int mark)
{
    if (is_tree_focused())
        m_tree->set_deploy_mark(mark);
    else
        m_view->set_deploy_marks(mark);
}

void CMainFrame::upd_deploy_mark(CCommandUI& ui, int)
{
    const bool target =
        is_tree_focused() ? m_tree->can_mark_for_deployment() : m_view->can_mark_for_deployment();
    ui.enable(m_document.is_local_site() && !is_reading() && !is_checking() && target);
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
    if (static_cast<std::size_t>(entry) >= entries.size())
        return;
    add_to_history(entries[static_cast<std::size_t>(entry)], 0);
    open_address(nullptr);
}

void CMainFrame::upd_recent_site(CCommandUI& ui, int entry)
{
    ui.enable(static_cast<int>(m_address->GetCount()) > entry && stop_state() == 0 &&
              !m_document.is_serialising());
}

// ---- Site, file and link-popup commands -----------------------------------------------------

void CMainFrame::cmd_switch_site(int target)
{
    if (is_reading() || is_checking())
        return;
    const int wanted = target == 0 ? (m_shown_site == 1 ? 2 : 1) : target;
    if (wanted == m_shown_site)
        return;
    m_shown_site = wanted;
    m_document.swap_sites();
    update_all_views(kHintSiteChanged);
}

void CMainFrame::upd_switch_site(CCommandUI& ui, int target)
{
    if (target != 0)
        ui.set_check(m_shown_site == target);
    ui.enable(!is_reading() && !is_checking() && (target != 0 || m_comparison_phase != 0));
}

void CMainFrame::cmd_escape(int)
{
    if (is_label_editing())
        m_tree->cancel_label_edit();
    else if (m_tree->is_dragging())
        m_tree->clear_drop_highlight();
}

void CMainFrame::cmd_nothing(int) {}

void CMainFrame::upd_enabled(CCommandUI& ui, int)
{
    ui.enable(true);
}

void CMainFrame::upd_disabled(CCommandUI& ui, int)
{
    ui.enable(false);
}

void CMainFrame::cmd_tessals(int whole_site)
{
    if (whole_site != 0)
        return show_tessals_dialog(nullptr);
    const CElement element = selected_element();
    show_tessals_dialog(&element);
}

void CMainFrame::upd_tessals(CCommandUI& ui, int)
{
    const CElement element = selected_element();
    if (!site_open() || view_mode() == kModeContributor || !element.is_local_page_or_domino() ||
        element.is_robots_excluded())
        return ui.enable(false);
    ui.enable(is_tree_focused() ? m_tree->is_single_file_selected()
                                : m_view->can_open_list_selection());
}

void CMainFrame::cmd_monitor(int)
{
    start_monitor_program({}, false);
}

void CMainFrame::cmd_save_external(int)
{
    if (is_tree_focused())
        m_tree->save_external_changes();
    else
        m_view->save_external_changes();
}

void CMainFrame::upd_save_external(CCommandUI& ui, int)
{
    ui.enable(is_tree_focused() ? m_tree->can_save_external_changes()
                                : m_view->can_save_external_changes());
}

void CMainFrame::cmd_fetch_source(int)
{
    m_view->show_in_source_view(1);
}

void CMainFrame::upd_fetch_source(CCommandUI& ui, int)
{
    ui.enable(!is_reading() && !is_checking() && m_view->can_fetch_source());
}

void CMainFrame::cmd_expand_all(int expand)
{
    m_tree->expand_all(expand);
}

void CMainFrame::upd_expand_all(CCommandUI& ui, int)
{
    ui.enable(site_open() && m_tree->has_items() && view_mode() != kModeContributor);
}

void CMainFrame::cmd_drag_choice(int operation)
{
    if (operation == 0)
        m_tree->clear_drop_highlight();
    else
        m_tree->choose_drop_operation(operation);
}

void CMainFrame::cmd_source_link(int command)
{
    CPlexariumView& view = *m_view;
    switch (command)
    {
    case 32915:
        return view.source_link_recheck();
    case 32916:
        return view.source_link_page_view();
    case 32917:
        return view.source_link_source_view();
    case 32918:
        return view.source_link_browser_view();
    case 32919:
        return view.source_link_quorset_view();
    case 32920:
        return view.source_link_editor();
    case 32921:
        return view.source_link_notepad();
    case 32922:
        return view.source_link_wordpad();
    case 32923:
        return view.source_link_other_editor();
    case 32924:
        return view.source_link_properties();
    case 32925:
        return view.source_link_defect();
    case 32926:
        return view.source_link_tessals();
    case 32927:
        return view.source_link_save_external();
    default:
        return view.source_link_fix();
    }
}

void CMainFrame::upd_source_link(CCommandUI& ui, int command)
{
    const CPlexariumView& view = *m_view;
    switch (command)
    {
    case 32915:
        ui.set_text(view.source_link_check_text());
        return ui.enable(view.source_link_can_recheck());
    case 32917:
        return ui.enable(view.source_link_is_text());
    case 32918:
        return ui.enable(view.source_link_has_browser());
    case 32919:
        return ui.enable(view.source_link_can_quorset());
    case 32920:
    case 32921:
    case 32922:
    case 32923:
        return ui.enable(!m_document.is_busy() && view.source_link_is_local_file());
    case 32925:
        return ui.enable(m_defect_tool_configured);
    case 32926:
        return ui.enable(view.source_link_is_page());
    case 32927:
        return ui.enable(view.source_link_is_external_edit());
    case 32955:
        return ui.enable(site_open() && !is_reading() && !is_checking() &&
                         m_document.is_local_site() && view.source_link_is_broken());
    default:
        return ui.enable(true);
    }
}

void CMainFrame::cmd_reports(int show)
{
    if (show != 0)
        m_document.show_html_reports();
    else
        m_document.generate_html_reports(1);
}

void CMainFrame::upd_reports(CCommandUI& ui, int show)
{
    ui.enable(site_open() && !is_reading() && !is_checking() &&
              (show == 0 || m_document.html_reports_available() != 0));
}

void CMainFrame::cmd_exit(int)
{
    Close();
}

void CMainFrame::upd_exit(CCommandUI& ui, int)
{
    ui.enable(!m_document.is_serialising());
}

void CMainFrame::cmd_defect(int)
{
    report_defect(selected_element().full_url());
}

void CMainFrame::upd_defect(CCommandUI& ui, int)
{
    ui.enable(m_defect_tool_configured && is_page_selected());
}

void CMainFrame::cmd_about(int)
{
    show_about();
}

void CMainFrame::cmd_compare_sites(int)
{
    CCompareSitesChoice choice;
    if (m_document.site_manager() != nullptr)
    {
        choice.current_site = m_document.site().SiteAddress;
        if (choice.current_site.empty())
            choice.current_site = m_document.get_configured_root();
    }
    m_reversed = false;
    if (!run_compare_sites_dialog(choice))
        return;
    m_comparison_report_folder = choice.report_folder;
    if (choice.use_current_as_baseline)
    {
        m_comparison_phase = 2;
        m_shown_site = 2;
        open_site(choice.comparison, 0);
    }
    else if (choice.use_current_as_comparison)
    {
        m_reversed = true;
        m_comparison_phase = 2;
        m_shown_site = 1;
        open_site(choice.baseline, 0);
    }
    else
    {
        m_comparison_phase = 1;
        m_comparison_address = choice.comparison;
        m_shown_site = 1;
        open_site(choice.baseline, 0);
    }
}

void CMainFrame::upd_compare_sites(CCommandUI& ui, int)
{
    ui.enable(!is_reading() && !is_checking());
}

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
        wxContextHelp help(this, false);
        wxWindow* chosen = nullptr;
        if (!is_quiet() && help.BeginContextHelp(this))
            chosen = wxFindWindowAtPoint(wxGetMousePosition());
        m_popup_help = false;
        if (chosen != nullptr)
            show_help_topic(help_context_of_window(chosen));
        return;
    }
    default:
        return show_help_topic(0x10000 + 32874);
    }
}

int CMainFrame::current_help_context() const
{
    if (is_tree_focused())
        return kHelpContextFileTree;
    return kHelpContextViewBase + view_mode();
}

int CMainFrame::help_context_of_window(wxWindow* window) const
{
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
