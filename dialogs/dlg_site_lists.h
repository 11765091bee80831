// dlg_site_lists.h: the dialogs that edit a site's lists: Add Aliases with its alias Input
// dialog, Exclude from Site Scan, Net.Data Server Information, and Select Sites; and the
// Password Information dialog of one realm.
//
// Each list is edited in the dialog's control and written to the caller's list only at OK.
#pragma once

#include "engine/read/site_info.h"

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <vector>

class wxButton;
class wxListBox;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;

/// What an entry dialog asks: its caption, the label of each field, and the message for each
/// field left empty (empty: an empty field is allowed).
struct CEntryRequest
{
    std::string caption;
    std::vector<std::string> labels;
    std::vector<std::string> empty_messages;
};
/// One run of an entry dialog: values holds the fields' texts going in and the typed texts
/// coming out; false for Cancel.
using CEntryPrompt = std::function<bool(const CEntryRequest&, std::vector<std::string>& values)>;

/// The entry dialog of the list dialogs: one field (the program's Input dialog) or two (the
/// alias Input dialog).
bool run_entry_dialog(wxWindow* parent, const CEntryRequest& request,
                      std::vector<std::string>& values);

/// The alias Input dialog: two fields with labels, and a folder browser for the second.
class CDlgAliasInput final : public wxDialog
{
public:
    explicit CDlgAliasInput(wxWindow* parent);
    std::string first_value, second_value, caption, first_label, second_label;
    std::string first_empty_message, second_empty_message;
    int DoModal();
    bool press_ok();

private:
    wxTextCtrl* m_first = nullptr;
    wxTextCtrl* m_second = nullptr;
    wxStaticText* m_first_label = nullptr;
    wxStaticText* m_second_label = nullptr;
};

/// The rows of a list edited with Add, Edit and Remove.
class CDlgListBase : public wxDialog
{
public:
    /// The entry dialog the list runs (the real one unless a test answers instead).
    CEntryPrompt prompt;
    /// Runs the prompt; false for Cancel.
    bool ask(const CEntryRequest& request, std::vector<std::string>& values);

protected:
    CDlgListBase(wxWindow* parent, int id, const std::string& title);
};

class CDlgAliases final : public CDlgListBase
{
public:
    /// template_number: the dialog's in its host, which names its help topic.
    CDlgAliases(wxWindow* parent, std::vector<CAlias>& aliases, bool case_sensitive,
                int template_number = 142);
    int DoModal();
    bool press_ok();
    void press_add();
    void press_edit();
    void press_remove();
    void select_only(long row);
    std::vector<std::pair<std::string, std::string>> rows() const;
    wxButton* edit_button() const { return m_edit; }

private:
    void add_or_edit(std::string alias, std::string location, long index);
    void append_row(const std::string& alias, const std::string& location);
    long selected_row() const;

    std::vector<CAlias>& m_aliases;
    bool m_case_sensitive;
    wxListCtrl* m_list = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_remove = nullptr;
};

/// A sorted list of texts with Add, Edit and Remove, as Exclude from Site Scan and the two
/// lists of the Net.Data dialog have.
class CSortedListEditor
{
public:
    struct CTexts
    {
        int add_caption, edit_caption, add_empty, edit_empty, duplicate, remove_question;
    };
    CSortedListEditor(CDlgListBase& owner, wxWindow* box_parent, int list_id, int add_id,
                      int edit_id, int remove_id, CTexts texts,
                      std::function<std::string(const std::string&)> normalize,
                      bool case_blind_duplicates);
    void fill(const std::vector<std::string>& items);
    std::vector<std::string> items() const;
    void press_add();
    void press_edit();
    void press_remove();
    void enable(bool on);
    wxListBox* list() const { return m_list; }
    wxSizer* sizer() const { return m_sizer; }

private:
    void add_or_edit(std::string text, int index);
    void update_buttons();

    CDlgListBase& m_owner;
    CTexts m_texts;
    std::function<std::string(const std::string&)> m_normalize;
    bool m_case_blind;
    wxListBox* m_list = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_remove = nullptr;
    wxSizer* m_sizer = nullptr;
};

class CDlgExclude final : public CDlgListBase
{
public:
    /// template_number: the dialog's in its host, which names its help topic.
    CDlgExclude(wxWindow* parent, std::vector<std::string>& paths, int template_number = 141);
    int DoModal();
    bool press_ok();
    CSortedListEditor& editor() { return *m_editor; }

private:
    std::vector<std::string>& m_paths;
    std::unique_ptr<CSortedListEditor> m_editor;
};

class CDlgNetData final : public CDlgListBase
{
public:
    CDlgNetData(wxWindow* parent, std::vector<std::string>& mappings,
                std::vector<std::string>& macro_paths, bool macro_paths_editable);
    int DoModal();
    bool press_ok();
    CSortedListEditor& mappings() { return *m_mappings; }
    CSortedListEditor& macro_paths() { return *m_macro_paths; }

private:
    std::vector<std::string>& m_mapping_list;
    std::vector<std::string>& m_macro_list;
    std::unique_ptr<CSortedListEditor> m_mappings;
    std::unique_ptr<CSortedListEditor> m_macro_paths;
};

/// One known site for Select Sites: its name, and nonzero while it is not on the caller's list.
struct CSiteEntry
{
    std::string name;
    int not_listed = 1;
};

class CDlgSelectSites final : public wxDialog
{
public:
    CDlgSelectSites(wxWindow* parent, std::vector<CSiteEntry>& sites);
    int DoModal();
    bool press_ok();
    wxListBox* list() const { return m_list; }

private:
    std::vector<CSiteEntry>& m_sites;
    wxListBox* m_list = nullptr;
};

/// One realm's credentials. A password that is set shows as six asterisks and stays as it was
/// unless the user types a new one.
class CDlgPasswordInfo final : public wxDialog
{
public:
    explicit CDlgPasswordInfo(wxWindow* parent);
    /// Set before DoModal (or before show_values), read after OK.
    std::string realm, user_name, password;
    void show_values();
    int DoModal();
    bool press_ok();
    wxTextCtrl* realm_box() const { return m_realm; }
    wxTextCtrl* user_box() const { return m_user; }
    wxTextCtrl* password_box() const { return m_password; }

private:
    wxTextCtrl* m_realm = nullptr;
    wxTextCtrl* m_user = nullptr;
    wxTextCtrl* m_password = nullptr;
    bool m_password_typed = false;
};
