// dlg_realms.cpp: the Realms, Password Information and Multiple Web Servers dialogs.
#include "dialogs/dlg_realms.h"

#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/settings_controls.h"
#include "document/help_pages.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
// This mask stands for a password in both the entry field and the list. An entry field still
// holding it on OK means "unchanged".
constexpr const char* kHidden = "******";

// Blanks go from the ends of a typed value; a line break inside it stays to be refused.
std::string trimmed(const std::string& text)
{
    // Once a non-blank character is found, the search from the end must find one too. For "  a b "
    // the positions are 2 and 4, so three characters, "a b", are kept.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

// ---- Password Information -------------------------------------------------------------------

CDlgRealmEntry::CDlgRealmEntry(wxWindow* parent, const CRealm& realm)
    : wxDialog(parent, 126, "Password Information"), m_realm(realm)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 4, 6);
    grid->AddGrowableCol(1);
    const auto field = [&](const char* label, int id, long style)
    { return add_labelled_edit(grid, this, label, id, style, 240); };
    m_name = field("&Realm:", 1106, 0);
    m_user = field("&Username:", 1108, 0);
    m_password = field("&Password:", 1107, wxTE_PASSWORD);
    top->Add(grid, 0, wxALL | wxEXPAND, 8);
    top->Add(ok_cancel_row(this, [this] { press_ok(); }), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    // m_realm is the dialog's own copy, so the caller's realm is not altered; the result is
    // fetched through realm() after OK.
    set_fields(realm.realm, realm.username, realm.password.empty() ? "" : kHidden);
    // The realm name is already filled in here, so typing starts at the user name.
    if (realm.realm == "<ROOT>")
        m_user->SetFocus();
}

void CDlgRealmEntry::set_fields(const std::string& realm, const std::string& user,
                                const std::string& password)
{
    m_name->ChangeValue(wx_text(realm));
    m_user->ChangeValue(wx_text(user));
    m_password->ChangeValue(wx_text(password));
}

bool CDlgRealmEntry::press_ok()
{
    // All three values lose their outer blanks, the password included, so a password cannot begin
    // or end with a space or tab.
    const std::string name = trimmed(utf8_text(m_name->GetValue()));
    const std::string user = trimmed(utf8_text(m_user->GetValue()));
    const std::string password = trimmed(utf8_text(m_password->GetValue()));
    // Always returns false, so that a check can show its message, put the cursor in the offending
    // field and leave press_ok in one statement.
    const auto refuse = [this](int id, wxTextCtrl* field)
    {
        show_prompt(this, PromptKind::Error, id, load_string(id));
        field->SetFocus();
        field->SelectAll();
        return false;
    };
    if (name.empty())
        return refuse(168, m_name);
    if (user.empty())
        return refuse(169, m_user);
    // The realm and user name travel in request headers: a line break would end the header.
    if (has_line_break(name))
        return refuse(9701, m_name);
    if (has_line_break(user))
        return refuse(9701, m_user);
    if (has_line_break(password))
        return refuse(9701, m_password);
    // Nothing is stored until every check has passed, so a refusal leaves m_realm whole.
    m_realm.realm = name;
    m_realm.username = user;
    // The untouched mask keeps the old password. An emptied field differs from the mask and so
    // clears it.
    if (password != kHidden)
        m_realm.password = password;
    if (IsModal())
        EndModal(wxID_OK);
    return true;
}

// ---- Realms ---------------------------------------------------------------------------------

CDlgRealms::CDlgRealms(wxWindow* parent, std::vector<CRealm>& realms, Options options)
    : wxDialog(parent, options.template_number, "Realms"), m_realms(realms),
      m_options(std::move(options))
{
    // options has been moved from by now, so everything below reads m_options. Without an editor
    // supplied by the caller, the Password Information dialog is used; it writes to realm only
    // after OK, so Cancel leaves the values as they were.
    if (!m_options.edit)
        m_options.edit = [](wxWindow* owner, CRealm& realm)
        {
            CDlgRealmEntry entry(owner, realm);
            if (entry.ShowModal() != wxID_OK)
                return false;
            realm = entry.realm();
            return true;
        };
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Existing realms");
    m_list = new wxListView(box->GetStaticBox(), 1226, wxDefaultPosition, wxSize(360, 150),
                            wxLC_REPORT | wxLC_SINGLE_SEL);
    m_list->AppendColumn(wx_text(load_string(8002)), wxLIST_FORMAT_LEFT, 144);
    m_list->AppendColumn(wx_text(load_string(8003)), wxLIST_FORMAT_LEFT, 108);
    m_list->AppendColumn(wx_text(load_string(8004)), wxLIST_FORMAT_LEFT, 104);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { press_edit(); });
    box->Add(m_list, 1, wxALL | wxEXPAND, 4);
    box->Add(add_edit_remove_buttons(box->GetStaticBox(), m_add, m_edit, m_remove), 0, wxALL, 4);
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_add(); });
    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_edit(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_remove(); });
    top->Add(box, 1, wxALL | wxEXPAND, 8);
    auto* text = new wxStaticText(this, 1047, wx_text(load_string(m_options.explanation)),
                                  wxDefaultPosition, wxSize(440, -1));
    text->Wrap(440);
    top->Add(text, 0, wxLEFT | wxRIGHT, 8);
    top->Add(ok_cancel_row(
                 this, [this] { press_ok(); }, kHelpContextDialogBase + m_options.template_number),
             0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    // The rows are copied into m_rows, and all editing happens there. m_realms is not touched
    // before OK.
    for (const CRealm& realm : m_realms)
        append_row(realm);
    if (!m_rows.empty())
        m_list->Select(0);
    update_buttons();
}

void CDlgRealms::append_row(const CRealm& realm)
{
    // A row's position in the list is also its index in m_rows, so both must be added to and
    // removed from together, and the list must stay unsorted.
    const long at = m_list->InsertItem(m_list->GetItemCount(), wx_text(realm.realm));
    m_list->SetItem(at, 1, wx_text(realm.username));
    // The mask is shown for every row, whether or not a password is set.
    m_list->SetItem(at, 2, kHidden);
    m_rows.push_back(realm);
}

void CDlgRealms::update_buttons()
{
    // The buttons follow the number of rows, not the selection, so press_edit and press_remove
    // have to test for a selected row themselves.
    m_edit->Enable(!m_rows.empty());
    m_remove->Enable(!m_rows.empty());
}

std::vector<std::vector<std::string>> CDlgRealms::rows() const
{
    std::vector<std::vector<std::string>> out;
    for (long i = 0; i < m_list->GetItemCount(); ++i)
        out.push_back({utf8_text(m_list->GetItemText(i, 0)), utf8_text(m_list->GetItemText(i, 1)),
                       utf8_text(m_list->GetItemText(i, 2))});
    return out;
}

void CDlgRealms::select_row(int row)
{
    for (long i = 0; i < m_list->GetItemCount(); ++i)
        m_list->Select(i, i == row);
}

void CDlgRealms::press_add()
{
    CRealm realm;
    // Only the first realm is offered a ready-made name, taken from the string table.
    if (m_rows.empty())
        realm.realm = load_string(8005);
    edit_realm(realm, -1);
}

void CDlgRealms::press_edit()
{
    const long row = m_list->GetFirstSelected();
    if (row < 0)
        return;
    // edit_realm takes the realm by value. It erases this element of m_rows before appending the
    // new one, and a reference would be left dangling.
    edit_realm(m_rows[static_cast<std::size_t>(row)], static_cast<int>(row));
}

void CDlgRealms::edit_realm(CRealm realm, int row)
{
    // The loop reopens the editor after a duplicate, with realm still holding what was entered. It
    // ends when the entry is unique or the user gives up.
    for (;;)
    {
        if (!m_options.edit(this, realm))
            return;
        // The standard editor refuses empty names itself; for an editor supplied by the caller,
        // such a result is dropped without a message.
        if (realm.realm.empty() || realm.username.empty())
            return;
        bool duplicate = false;
        // Realm names are compared without case, user names exactly: "Admin" with "bob" clashes
        // with "ADMIN" and "bob", but not with "Admin" and "Bob". The edited row is left out, and
        // for a new one -1 matches no index.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (static_cast<int>(i) != row && equals_no_case(m_rows[i].realm, realm.realm) &&
                m_rows[i].username == realm.username)
                duplicate = true;
        if (!duplicate)
            break;
        show_prompt(this, PromptKind::Error, m_options.duplicate_message,
                    load_string(m_options.duplicate_message));
    }
    // An edited realm is removed and appended again, so it moves to the end: editing row 0 of 3
    // leaves it as row 2, which is then selected.
    if (row >= 0)
    {
        m_list->DeleteItem(row);
        m_rows.erase(m_rows.begin() + row);
    }
    append_row(realm);
    select_row(static_cast<int>(m_rows.size()) - 1);
    update_buttons();
}

void CDlgRealms::press_remove()
{
    const long row = m_list->GetFirstSelected();
    if (row < 0)
        return;
    const std::string name = m_rows[static_cast<std::size_t>(row)].realm;
    if (!ask_prompt(this, 331, format_string(331, {name})))
        return;
    m_list->DeleteItem(row);
    m_rows.erase(m_rows.begin() + row);
    // The first row is selected after a removal. When none is left, the focus goes to Add, because
    // Edit and Remove are about to be disabled.
    if (!m_rows.empty())
        select_row(0);
    else
        m_add->SetFocus();
    update_buttons();
}

void CDlgRealms::press_ok()
{
    // The caller's list is replaced as a whole, so removals and the new order arrive along with
    // the edits.
    m_realms = m_rows;
    if (IsModal())
        EndModal(wxID_OK);
}

// ---- Multiple Web Servers -------------------------------------------------------------------

bool is_single_host(std::string& name)
{
    // The backslashes are changed in the caller's own string, and the change stays even when the
    // name is then refused.
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (has_line_break(name))
        return false;
    const std::size_t scheme = name.find("://");
    if (scheme != std::string::npos && !starts_with_no_case(name, "http://") &&
        !starts_with_no_case(name, "https://"))
        return false;
    const std::size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t slash = name.find('/', from);
    return slash == std::string::npos || slash + 1 == name.size();
}

CDlgServers::CDlgServers(wxWindow* parent, std::vector<std::string>& servers, int template_number)
    : wxDialog(parent, template_number, "Multiple Web Servers"), m_servers(servers)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, "Web server names");
    // The list sorts itself, so an entry's position is known only from what Append returns.
    m_list = new wxListBox(box->GetStaticBox(), 1243, wxDefaultPosition, wxSize(300, 140), 0,
                           nullptr, wxLB_SORT | wxLB_SINGLE);
    m_list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { update_buttons(); });
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { press_edit(); });
    box->Add(m_list, 1, wxALL | wxEXPAND, 4);
    wxButton* add = nullptr;
    box->Add(add_edit_remove_buttons(box->GetStaticBox(), add, m_edit, m_remove), 0, wxALL, 4);
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_add(); });
    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_edit(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_remove(); });
    top->Add(box, 1, wxALL | wxEXPAND, 8);
    auto* text = new wxStaticText(this, wxID_ANY,
                                  "If you use multiple servers for your Web site enter the server "
                                  "names here. You can enter the names explicitly or using "
                                  "wildcards.",
                                  wxDefaultPosition, wxSize(400, -1));
    text->Wrap(400);
    top->Add(text, 0, wxLEFT | wxRIGHT, 8);
    top->Add(ok_cancel_row(
                 this, [this] { press_ok(); }, kHelpContextDialogBase + template_number),
             0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    for (const std::string& name : m_servers)
        m_list->Append(wx_text(name));
    if (m_list->GetCount() > 0)
        m_list->SetSelection(0);
    update_buttons();
}

std::vector<std::string> CDlgServers::names() const
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < m_list->GetCount(); ++i)
        out.push_back(utf8_text(m_list->GetString(i)));
    return out;
}

void CDlgServers::update_buttons()
{
    const bool selected = m_list->GetSelection() != wxNOT_FOUND;
    m_edit->Enable(selected);
    m_remove->Enable(selected);
}

void CDlgServers::press_add()
{
    // The index -1 marks a new entry; it chooses the prompts and means that no old entry is
    // deleted.
    edit_server_name({}, -1);
}

void CDlgServers::press_edit()
{
    const int at = m_list->GetSelection();
    if (at != wxNOT_FOUND)
        edit_server_name(utf8_text(m_list->GetString(static_cast<unsigned>(at))), at);
}

void CDlgServers::edit_server_name(std::string name, int index)
{
    const bool adding = index < 0;
    for (;;)
    {
        if (!input_prompt(this, load_string(adding ? 340 : 339), name))
            return;
        // Trimming comes before the test for empty, so a name made only of blanks is refused as
        // empty.
        name = trimmed(name);
        if (name.empty())
        {
            show_prompt(this, PromptKind::Error, adding ? 343 : 342,
                        load_string(adding ? 343 : 342));
            continue;
        }
        if (!is_single_host(name))
        {
            show_prompt(this, PromptKind::Error, 341, format_string(341, {name}));
            continue;
        }
        if (!name.empty() && name.back() == '/')
            name.pop_back();
        if (!starts_with_no_case(name, "http://") && !starts_with_no_case(name, "https://"))
            name.insert(0, "http://");
        // The comparison ignores case and skips the entry being edited, so a change of case alone
        // is allowed. The same host under http and https counts as two entries.
        bool duplicate = false;
        for (unsigned i = 0; i < m_list->GetCount(); ++i)
            if (static_cast<int>(i) != index &&
                equals_no_case(utf8_text(m_list->GetString(i)), name))
                duplicate = true;
        if (!duplicate)
            break;
        show_prompt(this, PromptKind::Error, 337, load_string(337));
    }
    // The old entry goes only after the new name is accepted, so cancelling at any prompt leaves
    // the list as it was.
    if (!adding)
        m_list->Delete(static_cast<unsigned>(index));
    m_list->SetSelection(m_list->Append(wx_text(name)));
    update_buttons();
}

void CDlgServers::press_remove()
{
    const int at = m_list->GetSelection();
    if (at == wxNOT_FOUND)
        return;
    const std::string name = utf8_text(m_list->GetString(static_cast<unsigned>(at)));
    if (!ask_prompt(this, 338, format_string(338, {name})))
        return;
    m_list->Delete(static_cast<unsigned>(at));
    const int count = static_cast<int>(m_list->GetCount());
    if (count == 0)
    {
        // With the list empty, Edit and Remove are about to be disabled, so the focus moves to OK
        // if the dialog has one.
        if (wxWindow* ok = FindWindow(wxID_OK))
            ok->SetFocus();
    }
    else
        m_list->SetSelection(std::min(at, count - 1));
    // Selecting from code sends no list box event, so the buttons are updated by hand.
    update_buttons();
}

void CDlgServers::press_ok()
{
    // The names come back in the list's sorted order, not in the order the caller passed them.
    m_servers = names();
    if (IsModal())
        EndModal(wxID_OK);
}
