// main_frame_test_case.cpp: the partner's test cases: a recording (the Record Test Case wizard,
// the reads, the site maps), a playback (a recorded site read again, its site map and problem
// log written) and the command line's openings of a site map or of two sites to compare. Each
// job ends the program with its code: 0 success, -1 problems or differences, -2 failure.
#include "frame/main_frame.h"

#include "dialogs/dlg_record_wizard.h"
#include "document/list_kinds.h"
#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "reports/problem_log.h"
#include "views/main/plexarium_view.h"

#include <wx/msgdlg.h>

#include <filesystem>
#include <system_error>

namespace
{
// The site kinds of the wizard's records.
constexpr int kKindSiteMap = 2;
} // namespace

void CMainFrame::end_test_case(int code)
{
    m_exit_code = code;
    // The outputs are written (or the run failed): nothing is left for a recovery file.
    m_document.SetModifiedFlag(false);
    CSubscriber::instance().publish(kEventExitRequest, static_cast<WPARAM>(code), 0);
}

bool CMainFrame::save_test_case_map(const std::string& path)
{
    std::string error;
    if (!path.empty() && m_document.save_site_map_to(path, error))
    {
        m_document.SetModifiedFlag(false);
        return true;
    }
    m_exit_code = -2;
    show_error(0, error.empty() ? path : error);
    return false;
}

// ---- Recording ----------------------------------------------------------------------------------

void CMainFrame::record_test_case(int mode, const std::string& site_map,
                                  const std::string& comparison_map, int edit_requested)
{
    m_test_case_baseline = std::make_unique<CSiteInfo>();
    m_test_case_comparison = mode == 1 ? std::make_unique<CSiteInfo>() : nullptr;
    set_exit_after_start();
    m_partner_record = true;
    m_comparison_phase = 0;
    m_test_case_mode = mode;
    if (edit_requested != 0)
    {
        message_box(759, load_string(759), wxOK | wxICON_ERROR);
        end_test_case(-2);
        return;
    }
    CSiteInfo& baseline = *m_test_case_baseline;
    int baseline_run_now = 0;
    {
        CDlgRecordWizard wizard(this, &baseline, m_test_case_comparison.get());
        if (wizard.DoModal() != CDlgRecordWizard::kFinished)
        {
            end_test_case(-2);
            return;
        }
        m_baseline_kind = wizard.site_page()->site_kind(0);
        m_comparison_kind = wizard.site_page()->site_kind(1);
        baseline_run_now = wizard.scan_page()->run_now(0);
        m_comparison_run_now = wizard.scan_page()->run_now(1);
    }
    m_exit_code = 0;
    add_to_history(baseline.SiteAddress, 0);
    if (m_test_case_comparison)
        add_to_history(m_test_case_comparison->SiteAddress, 0);
    m_site_map_path = site_map;
    if (m_baseline_kind != kKindSiteMap)
        m_document.create_site_manager(&baseline, baseline_run_now == 0 ? 1 : 0, mode != 1);
    if (mode == 1)
    {
        m_comparison_phase = 1;
        m_comparison_site_map_path = comparison_map;
        if (m_baseline_kind == kKindSiteMap)
        {
            // A recorded baseline is the site map itself.
            std::error_code failed;
            std::filesystem::copy_file(baseline.SiteAddress, site_map,
                                       std::filesystem::copy_options::overwrite_existing, failed);
            if (failed)
            {
                end_test_case(-2);
                return;
            }
            start_test_case_run();
            return;
        }
    }
    if (m_baseline_kind == kKindSiteMap && open_site_map(baseline.SiteAddress, {}) != 1)
    {
        end_test_case(-2);
        return;
    }
    if (baseline_run_now != 0)
    {
        // The user works in the window; the read's end takes the recording on.
        if (!IsShown())
            Show();
        m_document.update_tessals_from_settings();
        m_document.copy_site_options(baseline);
        reload_site(0, m_comparison_phase);
        return;
    }
    m_document.create_site_manager(nullptr, 1, mode != 1);
    m_document.copy_site_options(baseline);
    if (!save_test_case_map(site_map))
    {
        end_test_case(-2);
        return;
    }
    if (mode == 1)
        start_test_case_run();
    else
        end_test_case(m_exit_code);
}

void CMainFrame::start_test_case_run()
{
    CSiteInfo& comparison = *m_test_case_comparison;
    // The baseline becomes the other site; the comparison is the open one from here on.
    if (m_baseline_kind != kKindSiteMap)
        m_document.close_site();
    if (m_comparison_kind != kKindSiteMap)
        m_document.create_site_manager(&comparison, m_comparison_run_now == 0 ? 1 : 0, 0);
    m_comparison_phase = 2;
    m_shown_site = 2;
    if (m_comparison_run_now != 0 && !IsShown())
        Show();
    if (m_comparison_kind == kKindSiteMap)
    {
        if (open_site_map(comparison.SiteAddress, {}) != 1)
        {
            end_test_case(-2);
            return;
        }
    }
    else if (m_comparison_run_now == 0)
        m_document.create_site_manager(nullptr, 1, 0);
    m_document.copy_site_options(comparison);
    if (m_comparison_run_now != 0)
        reload_site(0, 2);
    else
        continue_test_case_run();
}

void CMainFrame::continue_test_case_run()
{
    const bool map_baseline = m_baseline_kind == kKindSiteMap;
    if (map_baseline && m_comparison_run_now == 0)
    {
        finish_test_case_run();
        return;
    }
    // The site the user enters Quorset entries for is shown: the one read now.
    const int wanted = map_baseline || m_comparison_run_now != 0 ? 2 : 1;
    if (m_test_case_comparison && m_shown_site != wanted && !is_reading() && !is_checking())
    {
        m_shown_site = wanted;
        m_document.swap_sites();
        update_all_views(kHintSiteChanged);
    }
    show_comparison_menu_items(false);
    if (m_document.has_quorset_pages() != 0)
    {
        message_box(868, format_string(868, {kProductName, kProductName}),
                    wxOK | wxICON_INFORMATION);
        show_quorset_view();
    }
}

void CMainFrame::finish_test_case_run()
{
    if (m_test_case_ending)
        return;
    m_test_case_ending = true;
    std::string output = m_site_map_path;
    if (m_test_case_mode == 1)
    {
        // Each map holds its own site: the baseline as read, then the comparison.
        if (m_shown_site == 2 && m_baseline_kind != kKindSiteMap)
        {
            m_document.swap_sites();
            m_shown_site = 1;
        }
        if (m_baseline_kind != kKindSiteMap)
        {
            m_view->set_view_mode(kModeSiteProperties);
            if (!save_test_case_map(m_site_map_path))
            {
                end_test_case(-2);
                return;
            }
            m_document.swap_sites();
            m_shown_site = 2;
        }
        output = m_comparison_site_map_path;
    }
    m_document.create_site_manager(nullptr, 1, m_test_case_mode != 1);
    if (!save_test_case_map(output))
    {
        end_test_case(-2);
        return;
    }
    end_test_case(m_exit_code);
}

// ---- Playback and the command line's openings --------------------------------------------------

void CMainFrame::open_test_case(int compare, const std::string& baseline_map,
                                const std::string& comparison_map, const std::string& playback_map,
                                const std::string& problem_log)
{
    m_automatic = true;
    set_exit_after_start();
    const std::string& map = compare != 0 ? comparison_map : baseline_map;
    std::error_code failed;
    if (map.empty() || !std::filesystem::is_regular_file(map, failed) ||
        open_site_map(map, {}) != 1)
    {
        end_test_case(-2);
        return;
    }
    if (compare != 0)
    {
        // The comparison is read again and compared with the recorded baseline, which is only
        // loaded.
        m_comparison_phase = 1;
        m_comparison_address = baseline_map;
        m_reversed = true;
        m_shown_site = 2;
        m_comparison_report_folder.clear();
    }
    m_playback_site_map_path = playback_map;
    m_problem_log_path = problem_log;
    m_document.update_tessals_from_settings();
    reload_site(0, m_comparison_phase);
    // A site that could not be opened for reading (its folder gone) has nothing to wait for.
    if (m_document.site_manager() == nullptr)
        end_test_case(-2);
}

bool CMainFrame::follow_test_case()
{
    if (m_automatic)
    {
        // A comparison goes on to its second site and ends in the comparison.
        if (m_comparison_phase != 0)
            return false;
        m_document.keep_read_end_time();
        show_progress(false);
        finish_playback(0);
        return true;
    }
    if (!m_partner_record || m_test_case_ending)
        return false;
    m_document.keep_read_end_time();
    show_progress(false);
    if (m_comparison_phase == 1)
        start_test_case_run();
    else
        continue_test_case_run();
    return true;
}

void CMainFrame::finish_playback(int comparison)
{
    if (m_test_case_ending)
        return;
    m_test_case_ending = true;
    int code = comparison;
    if (!m_playback_site_map_path.empty() && !save_test_case_map(m_playback_site_map_path))
        code = -2;
    CError status;
    const int problems =
        CProblemLog::write_problem_log(m_document.site(), m_problem_log_path, status);
    // A log that did not reach the disk is no clean result.
    if (status.failed())
        code = -2;
    else if (problems != 0 && code == 0)
        code = -1;
    end_test_case(code);
}

void CMainFrame::open_from_command_line(int compare, const std::string& path,
                                        const std::string& other)
{
    if (compare == 0)
    {
        m_follow_up_suppressed = true;
        if (open_site_map(path, {}) == 1)
            m_view->show_list_view(kKindAllProblems);
        return;
    }
    m_comparison_phase = 1;
    m_comparison_address = other;
    m_shown_site = 1;
    m_reversed = false;
    m_comparison_report_folder.clear();
    open_site(path, 0);
}
