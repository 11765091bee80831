// dlg_preferences.h: the Preferences sheet and its eight pages (General, HTTP Options,
// User-Defined HTML Types, Scan Options, File Locations, Problems, Lotus Domino Options,
// Messages). Each page reads the settings store when it is first shown and writes it on Apply
// or OK; the sheet's OK applies only the pages that were shown, Cancel writes nothing.
#pragma once

#include "engine/read/site_info.h"

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <functional>
#include <string>
#include <vector>

class wxCheckBox;
class wxListBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxButton;

/// What the pages need of the main window and its document; every member has a default that
/// fits a window without the feature, so a test or another host sets only what it has.
struct CPreferencesHost
{
    bool has_browser = false;    // the main view has its embedded browser
    bool has_thumbnails = false; // the main window has its thumbnail control
    bool show_thumbnails = false;
    std::function<void(bool)> set_show_thumbnails;
    /// The main toolbar rebuilt with (true) or without button texts.
    std::function<void(bool)> rebuild_toolbar;
    /// The problem settings (eight checks and the threshold) go into the open site; the site's
    /// user agent and every other setting stay. The reading agents keep the copies they took
    /// when the read began, so this changes nothing under them.
    std::function<void(const CSiteInfo&)> copy_problem_settings;
    /// All views refreshed after the threshold changed (hint 3).
    std::function<void()> refresh_views;
    /// True while the List View shows the All Problems list.
    std::function<bool()> all_problems_shown;
    /// The floating Quorset tip box shown (when the view is in Quorset mode).
    std::function<void()> show_quorset_tip;
    /// Runs work that changes what the reading threads consult (the extension table) once no
    /// site is being read; the default runs it at once.
    std::function<void(std::function<void()>)> when_not_reading;
    /// The screen's width in pixels; 0 asks the display.
    int screen_width = 0;
    /// -1 asks the system (virus scanner found, word processor automatable).
    int virus_scanner = -1;
    int word_processor = -1;
};

/// One page of the sheet.
class CPrefPage : public wxPanel
{
public:
    CPrefPage(wxWindow* parent, int id, CPreferencesHost& host);
    /// Reads the stored values into the controls, once per run of the sheet.
    void ensure_read();
    bool was_shown() const { return m_read; }
    bool is_modified() const { return m_modified; }
    /// The validating write of Apply and OK; false when a value was refused (message shown).
    bool apply();
    /// Called whenever the page marks itself modified (the sheet enables Apply).
    void set_on_modified(std::function<void()> on_modified)
    {
        m_on_modified = std::move(on_modified);
    }

protected:
    virtual void read() = 0;
    virtual bool write() = 0;
    void mark_modified()
    {
        m_modified = true;
        if (m_on_modified)
            m_on_modified();
    }
    /// A refusal: the message, and the focus on the field with its text selected.
    bool refuse(int id, const std::string& text, wxTextCtrl* field);
    CPreferencesHost& m_host;

private:
    bool m_read = false;
    bool m_modified = false;
    std::function<void()> m_on_modified;
};

/// The modal "Preferences" sheet. Page indices are those of the menu and the main window (0
/// General, 4 File Locations).
class CDlgPreferences final : public wxPropertySheetDialog
{
public:
    static constexpr int kGeneral = 0;
    static constexpr int kHttp = 1;
    static constexpr int kHtmlTypes = 2;
    static constexpr int kScan = 3;
    static constexpr int kLocations = 4;
    static constexpr int kProblems = 5;
    static constexpr int kLotus = 6;
    static constexpr int kMessages = 7;
    static constexpr int kPageCount = 8;

    CDlgPreferences(wxWindow* parent, CPreferencesHost host, int start_page = kGeneral);

    CPrefPage* page(int index) const { return m_pages[static_cast<std::size_t>(index)]; }
    void select_page(int index);
    int current_page() const;
    /// Apply: the current page's write; false when it refused.
    bool press_apply();
    /// OK: every page shown in this run, in order; a refusal selects that page and keeps the
    /// sheet open (false).
    bool press_ok();
    void press_cancel();
    bool apply_enabled() const;

private:
    void update_apply();

    CPreferencesHost m_host;
    std::vector<CPrefPage*> m_pages;
};
