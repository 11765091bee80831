// dlg_open_site.h: the Open Site dialog: which site to open, of which type, and how to read it.
#pragma once

#include "document/open_site_form.h"

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

class wxCheckBox;
class wxComboBox;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxButton;
class wxSizer;

class CDlgOpenSite final : public wxDialog
{
public:
    explicit CDlgOpenSite(wxWindow* parent);

    /// Presets the address (its beginning chooses the type).
    void set_url(const std::string& address)
    {
        m_form.address = address;
        m_preset = true;
    }
    /// After OK: the normalised address, or the site map's path with forward slashes.
    std::string get_url() const { return m_form.address; }
    int site_type() const { return m_form.type; }
    /// IDOK (wxID_OK) after a successful OK, else wxID_CANCEL.
    int DoModal();

    /// The recent-site list, also used without showing the dialog.
    static void add_to_history(const std::string& path, bool replace_top)
    {
        ::add_to_history(path, replace_top);
    }

    // ---- The managed mode: a managed site's shared settings file --------------------------
    /// Switches to the managed mode before DoModal: the values come from the settings file at
    /// settings_path and go back to it after OK. step 1 is the file-access step (the "[LOCAL]"
    /// block), 0 the HTTP step. second is kept for the caller.
    void set_managed(const std::string& settings_path, const std::string& second, int step);
    bool managed() const { return m_managed != 0; }
    int managed_step() const { return m_step; }
    const std::string& friendly_name() const { return m_friendly_name; }
    /// Fills the dialog from the settings file. False when the dialog is to end with Cancel: the
    /// file was refused (its message shown) or the friendly-name prompt was cancelled.
    bool read_managed_settings();
    /// Writes the accepted values as the step's block, keeping the other block: 1 when the file
    /// was written, 0 after a failure message.
    int write_managed_settings();
    /// The friendly-name prompt; false on Cancel.
    bool ask_friendly_name(std::string& name);
    bool cancel_enabled() const;

    // What a user does, for the tests.
    void choose_type(int type);
    void set_address_text(const std::string& text);
    /// OK pressed: true when the dialog ended with OK; else message_id says which message the
    /// user was shown (0: none).
    bool press_ok(int& message_id);
    void press_cancel();
    const COpenSiteForm& form() const { return m_form; }
    /// A sub-dialog button (1105 reports, 1150 realms, 1241 servers): runs its dialog on the
    /// form's values; true when it ended with OK.
    bool open_sub_dialog(int id);
    bool sub_dialog_enabled(int id) const;
    void show_advanced_for_testing() { show_advanced(true); }

private:
    void build();
    void form_to_controls();
    void controls_to_form();
    void on_address_changed();
    void fill_history_combo();
    void on_browse();
    /// Shows or hides the advanced options, as "Http"\"ShowAdvanced" remembers.
    void show_advanced(bool shown);
    /// The opening steps outside the managed mode: the preset address or the recent type.
    void open_unmanaged();
    void layout_managed();
    /// A message of the dialog (the test hook takes it when set).
    void show_message(int id, const std::string& text);

    COpenSiteForm m_form;
    bool m_preset = false;
    bool m_filling = false;
    wxRadioButton* m_types[3] = {};
    wxStaticText* m_address_label = nullptr;
    wxStaticText* m_explain = nullptr;
    wxComboBox* m_address = nullptr;
    wxButton* m_browse = nullptr;
    wxTextCtrl* m_site_root = nullptr;
    wxTextCtrl* m_internet_root = nullptr;
    wxTextCtrl* m_default_page = nullptr;
    wxCheckBox* m_case = nullptr;
    wxCheckBox* m_entire = nullptr;
    wxTextCtrl* m_level = nullptr;
    wxButton* m_ok = nullptr;
    wxButton* m_advanced = nullptr;
    wxSizer* m_top = nullptr;
    wxSizer* m_advanced_box = nullptr;
    std::vector<wxButton*> m_sub_buttons;
    wxButton* m_cancel = nullptr;
    int m_managed = 0;
    int m_step = 1;
    std::string m_settings_path;
    std::string m_second;
    std::string m_friendly_name;
};
