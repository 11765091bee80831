// dlg_tessals.h: the Tessals dialog, which lists and edits the Tessals of one page or the
// site's global Tessals, and the Add Tessal dialog, which edits one Tessal.
#pragma once

#include "core/element.h"
#include "engine/storage/site_folders.h"

#include <wx/dialog.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxComboBox;
class wxListCtrl;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

/// The values offered for a link kind of Tessal (its kTessal* kind bit): the page's links,
/// frames or contained files, as the caller knows them.
using TessalValueChoices = std::function<std::vector<std::string>(std::int32_t kind)>;

class CDlgAddAssertion final : public wxDialog
{
public:
    /// page: the page the Tessal is for (its external flag and type limit the kinds).
    CDlgAddAssertion(wxWindow* parent, const CElement& page, std::string default_page,
                     TessalValueChoices choices);

    /// Set before the dialog is set up (set_up), read after OK.
    std::int32_t flags = 0;
    std::string value;
    std::string caption;

    /// Shows flags and value in the controls (a flag word of 0 is a new Tessal).
    void set_up();
    int DoModal();
    /// OK pressed: true with flags and value rebuilt, false (message shown, the dialog stays)
    /// when the value is refused. cancelled is set when the user chose Cancel at a question.
    bool press_ok(bool& cancelled);

    /// The user's steps.
    void choose_kind(std::int32_t kind);
    void set_presence(bool presence);
    void set_case_sensitive(bool on);
    void set_value_text(const std::string& text);

    std::int32_t chosen_kind() const;
    bool is_kind_enabled(std::int32_t kind) const;
    bool is_case_box_enabled() const;
    std::string tip_text() const;
    std::string value_label() const;
    std::vector<std::string> offered_values() const;

private:
    wxRadioButton* button_of(std::int32_t kind) const;
    bool uses_edit_box(std::int32_t kind) const;
    void show_kind(std::int32_t kind);

    CElement m_page;
    std::string m_default_page;
    TessalValueChoices m_choices;
    int m_saved_case = 0;
    std::string m_tip_text;
    std::vector<std::pair<std::int32_t, wxRadioButton*>> m_kinds;
    wxRadioButton* m_presence = nullptr;
    wxRadioButton* m_absence = nullptr;
    wxTextCtrl* m_edit = nullptr;
    wxComboBox* m_list = nullptr;
    wxCheckBox* m_case = nullptr;
    wxCheckBox* m_frames = nullptr;
    wxButton* m_browse = nullptr;
    wxStaticText* m_tip = nullptr;
    wxStaticText* m_label = nullptr;
};

class CDlgAssertions final : public wxDialog
{
public:
    /// page_path: the page's address, or the global caption (string 6230, "Global Tessals")
    /// for the site's global list; tessals: a copy of the list to show.
    CDlgAssertions(wxWindow* parent, const CElement& page, const TessalList& tessals,
                   std::string default_page, TessalValueChoices choices);

    /// 0 makes the list read-only; save 0 leaves the page's Tessal file as it is at OK.
    void set_editable(bool editable);
    bool save = true;
    /// Receives the new list at OK (the page's address, or the global caption, and the list).
    std::function<void(const std::string& path, const TessalList& tessals)> hand_back;

    int DoModal();
    /// OK pressed: writes the Tessal file (with save and editable) and hands the list back.
    /// False with the file error shown when the file could not be written.
    bool press_ok();
    void press_add();
    void press_edit();
    void press_remove();

    wxListCtrl* list() const { return m_list; }
    /// The rows as description and value.
    std::vector<std::pair<std::string, std::string>> rows() const;
    void select_only(long row);
    bool is_global() const;
    const std::string& tessal_file() const { return m_file; }

    /// Runs instead of the Add Tessal dialog's modal loop: a test fills it as a user would and
    /// returns wxID_OK or wxID_CANCEL. Null runs the dialog.
    static void set_editor_driver_for_testing(std::function<int(CDlgAddAssertion&)> driver);

private:
    void add_or_edit(std::string description, std::string value, long index);
    void add_row(const std::string& description, const std::string& value, long state, bool select);
    void update_buttons();

    CElement m_page;
    std::string m_default_page;
    TessalValueChoices m_choices;
    std::string m_file;
    bool m_editable = true;
    wxListCtrl* m_list = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_remove = nullptr;
};
