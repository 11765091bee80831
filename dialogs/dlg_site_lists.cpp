// dlg_site_lists.cpp: entries are normalised, checked for duplicates and refused with the
// list's message before they enter the control; the caller's list changes only at OK.
#include "dialogs/dlg_site_lists.h"

#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/list_entry_rules.h"
#include "dialogs/shared_dialogs.h"
#include "document/help_pages.h"
#include "engine/storage/scrambler.h"
#include "platform/ascii_case.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
// Runs the dialogs that edit a site's lists and the one that takes a realm's password. In the list
// dialogs an Add or Edit goes through CDlgListBase::ask to the prompt function, by default
// run_entry_dialog, and the answer is normalised and checked before it becomes a row.
// CSortedListEditor does this for one-column lists and is shared by CDlgExclude and CDlgNetData,
// while CDlgAliases has its own two-column form. While a list dialog is open its control holds the
// working copy, and press_ok writes it through a reference to the caller's list, which must
// therefore outlive the dialog.
constexpr const char* kProduct = "Vorda Plexarium";

/// The static tip under a list.
void add_tip(wxWindow* parent, wxSizer& sizer, int number, const std::vector<std::string>& args)
{
    auto* tip = new wxStaticText(parent, 1047, wxString::FromUTF8(dialog_text(number, args)));
    // Static text does not wrap by itself; without a fixed width a long tip would stretch the
    // whole dialog when the sizer is fitted.
    tip->Wrap(parent->FromDIP(420));
    sizer.Add(tip, 0, wxALL, 8);
}

/// A value with a line break or another control character would break the line-based files
/// and settings the lists are kept in.
bool refuse_control_characters(wxWindow* parent, const std::vector<std::string>& values)
{
    // Stops at the first bad value, so the user sees one message even when both values of an alias
    // are bad.
    for (const std::string& v : values)
        if (has_control_characters(v))
        {
            dialog_message(parent, 0, control_characters_message(), wxOK | wxICON_ERROR);
            return true;
        }
    return false;
}
} // namespace

bool run_entry_dialog(wxWindow* parent, const CEntryRequest& request,
                      std::vector<std::string>& values)
{
    // The number of labels picks the dialog: none or one gives a single value and CDlgInput, two
    // give a pair and CDlgAliasInput. The resize pads or cuts values to match, so the indexing
    // below stays in range.
    values.resize(request.labels.size() < 2 ? 1 : 2);
    // A request may carry fewer messages than values. A missing one becomes an empty string, which
    // in CDlgAliasInput switches the check for an empty field off.
    const auto message = [&](std::size_t i)
    { return i < request.empty_messages.size() ? request.empty_messages[i] : std::string(); };
    if (values.size() == 1)
    {
        CDlgInput input(parent);
        input.caption = request.caption;
        input.value = values[0];
        input.prompt = request.labels.empty() ? std::string() : request.labels[0];
        input.empty_value_message = message(0);
        // After a cancel the texts in values are still the ones the caller passed in.
        if (input.DoModal() != wxID_OK)
            return false;
        values[0] = input.value;
        return true;
    }
    CDlgAliasInput input(parent);
    input.caption = request.caption;
    input.first_label = request.labels[0];
    input.second_label = request.labels[1];
    input.first_value = values[0];
    input.second_value = values[1];
    input.first_empty_message = message(0);
    input.second_empty_message = message(1);
    if (input.DoModal() != wxID_OK)
        return false;
    values = {input.first_value, input.second_value};
    return true;
}

// ---- Alias Input ----------------------------------------------------------------------------

CDlgAliasInput::CDlgAliasInput(wxWindow* parent) : wxDialog(parent, 143, "Input") {}

// The controls are built here and not in the constructor because the caption, labels and values
// are public members that the caller fills in after construction. press_ok reads these controls,
// so it can run only once they exist.
int CDlgAliasInput::DoModal()
{
    if (!caption.empty())
        SetTitle(wxString::FromUTF8(caption));
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_first_label = new wxStaticText(this, 1224, wxString::FromUTF8(first_label));
    top->Add(m_first_label, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    m_first = new wxTextCtrl(this, 1214, wxString::FromUTF8(first_value), wxDefaultPosition,
                             wxSize(FromDIP(320), -1));
    top->Add(m_first, 0, wxALL | wxEXPAND, 8);
    m_second_label = new wxStaticText(this, 1225, wxString::FromUTF8(second_label));
    top->Add(m_second_label, 0, wxLEFT | wxRIGHT, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_second = new wxTextCtrl(this, 1215, wxString::FromUTF8(second_value));
    row->Add(m_second, 1, wxRIGHT, 6);
    auto* browse = new wxButton(this, 1002, "&Browse...");
    browse->Bind(wxEVT_BUTTON,
                 [this](wxCommandEvent&)
                 {
                     // The chosen folder replaces the whole text of the second field; a cancelled
                     // chooser leaves it as it was.
                     wxDirDialog chooser(this, wxString::FromUTF8(dialog_text(8001)));
                     if (chooser.ShowModal() == wxID_OK)
                         m_second->SetValue(chooser.GetPath());
                 });
    row->Add(browse);
    top->Add(row, 0, wxALL | wxEXPAND, 8);
    add_ok_cancel_buttons(*this, *top, [this] { return press_ok(); });
    SetSizerAndFit(top);
    m_first->SetFocus();
    m_first->SelectAll();
    CentreOnParent();
    return ShowModal();
}

bool CDlgAliasInput::press_ok()
{
    // The members take the typed text before the checks, so they change even when OK is refused.
    // run_entry_dialog is not affected, as it copies them only after wxID_OK.
    first_value = m_first->GetValue().utf8_string();
    second_value = m_second->GetValue().utf8_string();
    // Shows the message, puts the focus on the field at fault and gives false, so that a check can
    // return its result directly.
    const auto refuse = [this](const std::string& message, wxTextCtrl* box)
    {
        dialog_message(this, 0, message, wxOK | wxICON_ERROR);
        box->SetFocus();
        return false;
    };
    // A field is checked only if it has a message for being empty. The text is not trimmed here,
    // so a single space counts as filled.
    if (first_value.empty() && !first_empty_message.empty())
        return refuse(first_empty_message, m_first);
    if (second_value.empty() && !second_empty_message.empty())
        return refuse(second_empty_message, m_second);
    return true;
}

// ---- The list dialogs' base -------------------------------------------------------------------

CDlgListBase::CDlgListBase(wxWindow* parent, int id, const std::string& title)
    : wxDialog(parent, id, wxString::FromUTF8(title))
{
    // The default prompt opens the entry dialog on top of this window. As it is a function member,
    // another one can be put in its place, and the editing code then runs without that dialog.
    prompt = [this](const CEntryRequest& request, std::vector<std::string>& values)
    { return run_entry_dialog(this, request, values); };
}

bool CDlgListBase::ask(const CEntryRequest& request, std::vector<std::string>& values)
{
    // An unset prompt counts as a cancelled entry.
    return prompt && prompt(request, values);
}

// ---- Add Aliases ---------------------------------------------------------------------------

CDlgAliases::CDlgAliases(wxWindow* parent, std::vector<CAlias>& aliases, bool case_sensitive,
                         int template_number)
    : CDlgListBase(parent, template_number, "Add Aliases"), m_aliases(aliases),
      m_case_sensitive(case_sensitive)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_list = make_two_column_list(this, 1223, FromDIP(wxSize(420, 180)), 8010, 8011, 30);
    row->Add(m_list, 1, wxRIGHT | wxEXPAND, 6);
    row->Add(add_edit_remove_buttons(this, m_add, m_edit, m_remove));
    top->Add(row, 1, wxALL | wxEXPAND, 8);
    add_tip(this, *top, 264, {});
    add_ok_cancel_buttons(
        *this, *top, [this] { return press_ok(); }, kHelpContextDialogBase + template_number);
    SetSizerAndFit(top);
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_add(); });
    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_edit(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_remove(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { press_edit(); });
    // Rows are added in the order of the caller's list.
    for (const CAlias& alias : m_aliases)
        append_row(alias.alias, alias.target);
    // With no rows the call still matters: select_only(-1) also disables Edit and Remove.
    select_only(m_list->GetItemCount() > 0 ? 0 : -1);
}

void CDlgAliases::append_row(const std::string& alias, const std::string& location)
{
    append_two_column_row(*m_list, alias, location);
}

void CDlgAliases::select_only(long row)
{
    // Edit and Remove follow the number of rows, not the selection. They are refreshed only here,
    // so a change to the rows has to end with a call to select_only.
    select_only_row(*m_list, row);
    m_edit->Enable(m_list->GetItemCount() > 0);
    m_remove->Enable(m_list->GetItemCount() > 0);
}

long CDlgAliases::selected_row() const
{
    return first_selected_row(*m_list);
}

std::vector<std::pair<std::string, std::string>> CDlgAliases::rows() const
{
    return two_column_rows(*m_list);
}

void CDlgAliases::press_add()
{
    add_or_edit({}, {}, -1);
}

void CDlgAliases::press_edit()
{
    // Also reached by activating a row, such as with a double click. Without a selected row
    // nothing happens.
    const long row = selected_row();
    if (row >= 0)
        add_or_edit(m_list->GetItemText(row, 0).utf8_string(),
                    m_list->GetItemText(row, 1).utf8_string(), row);
}

// Shared by Add, with index -1, and Edit, with the row's index. The row in the list is not touched
// until the new entry has passed the checks.
void CDlgAliases::add_or_edit(std::string alias, std::string location, long index)
{
    // A refused entry goes round again with alias and location as last entered and normalised, so
    // the user corrects that text instead of starting over. Cancel leaves the loop with the list
    // unchanged.
    for (;;)
    {
        const bool add = index == -1;
        const CEntryRequest request{dialog_text(add ? 8008 : 8009),
                                    {dialog_text(8006), dialog_text(8007)},
                                    {dialog_text(add ? 280 : 282), dialog_text(add ? 281 : 283)}};
        std::vector<std::string> values = {alias, location};
        if (!ask(request, values))
            return;
        // Normalising comes before the checks, so the duplicate search compares the text in the
        // form in which it would be stored.
        alias = normalize_alias_value(values[0], m_case_sensitive);
        location = normalize_alias_value(values[1], m_case_sensitive);
        if (refuse_control_characters(this, {alias, location}))
            continue;
        // The entry dialog tests the raw text, so a value can pass there and still normalise to
        // nothing. Such an entry ends the edit without a change.
        if (alias.empty() || location.empty())
            return;
        // Only the alias column is compared, and case is ignored whatever m_case_sensitive says;
        // the same location may appear under several aliases.
        long same = -1;
        for (long i = 0; i < m_list->GetItemCount() && same < 0; ++i)
            if (equals_no_case(m_list->GetItemText(i, 0).utf8_string(), alias))
                same = i;
        // A match with the edited row itself is no duplicate. Editing row 2 and changing just its
        // location finds same = 2 with index = 2 and passes; for an Add, index is -1, so a match
        // on any row refuses.
        if (same >= 0 && same != index)
        {
            dialog_message(this, 265, dialog_text(265), wxOK | wxICON_ERROR);
            continue;
        }
        // An edit is a delete followed by an append, and select_only then takes the last row to be
        // the new one. With three rows, editing row 0 leaves two, and the entry comes back as row
        // 2.
        if (index >= 0)
            m_list->DeleteItem(index);
        append_row(alias, location);
        select_only(m_list->GetItemCount() - 1);
        return;
    }
}

void CDlgAliases::press_remove()
{
    const long row = selected_row();
    if (row < 0)
        return;
    const std::string alias = m_list->GetItemText(row, 0).utf8_string();
    if (dialog_message(this, 327, dialog_text(327, {alias}), wxYES_NO | wxICON_INFORMATION) ==
        wxID_NO)
        return;
    m_list->DeleteItem(row);
    // The deleted row may have held the selection, so the first row is selected for the next Edit
    // or Remove.
    if (m_list->GetItemCount() > 0)
        select_only(0);
    else
    {
        // This disables Remove, which may have the focus after the click, so the focus moves to
        // Add, the one list button still of use.
        select_only(-1);
        m_add->SetFocus();
    }
}

bool CDlgAliases::press_ok()
{
    // The list is rebuilt from the control, not patched, so additions, edits and removals need no
    // separate record. rows() does not read m_aliases, so clearing first loses nothing.
    m_aliases.clear();
    for (const auto& [alias, target] : rows())
        m_aliases.push_back(CAlias{alias, target});
    return true;
}

int CDlgAliases::DoModal()
{
    CentreOnParent();
    return ShowModal();
}

// ---- Sorted lists ----------------------------------------------------------------------------

CSortedListEditor::CSortedListEditor(CDlgListBase& owner, wxWindow* box_parent, int list_id,
                                     int add_id, int edit_id, int remove_id, CTexts texts,
                                     std::function<std::string(const std::string&)> normalize,
                                     bool case_blind_duplicates)
    : m_owner(owner), m_texts(texts), m_normalize(std::move(normalize)),
      m_case_blind(case_blind_duplicates)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // With wxLB_SORT the control decides where a text goes, so a row's index need not match its
    // place in the list passed to fill().
    m_list = new wxListBox(box_parent, list_id, wxDefaultPosition,
                           wxSize(owner.FromDIP(320), owner.FromDIP(120)), 0, nullptr, wxLB_SORT);
    row->Add(m_list, 1, wxRIGHT | wxEXPAND, 6);
    auto* side = new wxBoxSizer(wxVERTICAL);
    m_add = new wxButton(box_parent, add_id, "&Add...");
    m_edit = new wxButton(box_parent, edit_id, "&Edit...");
    m_remove = new wxButton(box_parent, remove_id, "&Remove");
    for (wxButton* b : {m_add, m_edit, m_remove})
        side->Add(b, 0, wxBOTTOM | wxEXPAND, 4);
    row->Add(side);
    // The editor is not a window. Its controls are children of box_parent, and the owning dialog
    // places this sizer in its own layout through sizer().
    m_sizer = row;
    // The handlers hold this pointer, so the editor must stay at one address while its buttons are
    // in use; the dialogs keep it in a unique_ptr.
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_add(); });
    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_edit(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_remove(); });
    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { press_edit(); });
}

void CSortedListEditor::fill(const std::vector<std::string>& items)
{
    // Replaces whatever the control held. Setting the buttons comes last because they depend on
    // the new count.
    m_list->Clear();
    for (const std::string& item : items)
        m_list->Append(wxString::FromUTF8(item));
    if (m_list->GetCount() > 0)
        m_list->SetSelection(0);
    update_buttons();
}

std::vector<std::string> CSortedListEditor::items() const
{
    return item_texts(*m_list);
}

void CSortedListEditor::update_buttons()
{
    // The list's own state counts too, so Edit and Remove stay off in a disabled editor even if
    // rows are present.
    const bool any = m_list->IsEnabled() && m_list->GetCount() > 0;
    m_edit->Enable(any);
    m_remove->Enable(any);
}

void CSortedListEditor::enable(bool on)
{
    for (wxWindow* w : {static_cast<wxWindow*>(m_list), static_cast<wxWindow*>(m_add),
                        static_cast<wxWindow*>(m_edit), static_cast<wxWindow*>(m_remove)})
        w->Enable(on);
}

void CSortedListEditor::press_add()
{
    add_or_edit({}, -1);
}

void CSortedListEditor::press_edit()
{
    const int index = m_list->GetSelection();
    if (index != wxNOT_FOUND)
        add_or_edit(m_list->GetString(static_cast<unsigned>(index)).utf8_string(), index);
}

// Index -1 adds; any other index replaces that row. The existing row stays until the new text has
// passed every check, so a cancel at any point keeps it.
void CSortedListEditor::add_or_edit(std::string text, int index)
{
    for (;;)
    {
        const bool add = index == -1;
        // The empty label list makes run_entry_dialog ask for a single value, so one message is
        // enough.
        const CEntryRequest request{dialog_text(add ? m_texts.add_caption : m_texts.edit_caption),
                                    {},
                                    {dialog_text(add ? m_texts.add_empty : m_texts.edit_empty)}};
        // On a further round text holds the refused entry in normalised form, and that is what the
        // user gets to correct.
        std::vector<std::string> values = {text};
        if (!m_owner.ask(request, values))
            return;
        text = m_normalize(values[0]);
        if (refuse_control_characters(&m_owner, {text}))
            continue;
        // Text that normalises to nothing ends the edit without touching the list.
        if (text.empty())
            return;
        int same = wxNOT_FOUND;
        for (unsigned i = 0; i < m_list->GetCount() && same == wxNOT_FOUND; ++i)
        {
            const std::string item = m_list->GetString(i).utf8_string();
            // With m_case_blind set, "Abc" and "abc" are the same entry; without it they can both
            // be listed.
            if (m_case_blind ? equals_no_case(item, text) : item == text)
                same = static_cast<int>(i);
        }
        // Finding the edited row itself is allowed. In a case-blind list this lets the user change
        // "abc" to "Abc" in place.
        if (same != wxNOT_FOUND && same != index)
        {
            dialog_message(&m_owner, m_texts.duplicate, dialog_text(m_texts.duplicate),
                           wxOK | wxICON_ERROR);
            continue;
        }
        // The old row goes first, so the list does not hold both texts. From here on index no
        // longer points at the entry.
        if (index >= 0)
            m_list->Delete(static_cast<unsigned>(index));
        // Append returns the row where the sorted control put the text, which need not be the
        // last: adding "b" to "a" and "c" returns 1. That row is selected.
        m_list->SetSelection(m_list->Append(wxString::FromUTF8(text)));
        update_buttons();
        return;
    }
}

void CSortedListEditor::press_remove()
{
    const int index = m_list->GetSelection();
    if (index == wxNOT_FOUND)
        return;
    // The text is fetched before the question, which names the entry to be removed.
    const std::string text = m_list->GetString(static_cast<unsigned>(index)).utf8_string();
    if (dialog_message(&m_owner, m_texts.remove_question,
                       dialog_text(m_texts.remove_question, {text}),
                       wxYES_NO | wxICON_INFORMATION) == wxID_NO)
        return;
    m_list->Delete(static_cast<unsigned>(index));
    const int left = static_cast<int>(m_list->GetCount());
    // The selection stays at the same place, or moves to the new last row. Removing row 2 of three
    // leaves two, and min(2, 1) selects row 1; removing row 0 selects the row that moved up.
    if (left > 0)
        m_list->SetSelection(std::min(index, left - 1));
    else
        m_add->SetFocus();
    // Needed after the deletion, as removing the last entry must turn Edit and Remove off.
    update_buttons();
}

// ---- Exclude from Site Scan -------------------------------------------------------------------

CDlgExclude::CDlgExclude(wxWindow* parent, std::vector<std::string>& paths, int template_number)
    : CDlgListBase(parent, template_number, "Exclude from Site Scan"), m_paths(paths)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The final false makes the duplicate test exact, so two paths that differ only in case after
    // normalising can both be excluded.
    m_editor = std::make_unique<CSortedListEditor>(
        *this, this, 1221, 1039, 1212, 1038,
        CSortedListEditor::CTexts{8012, 8013, 274, 275, 266, 328},
        [](const std::string& v) { return normalize_exclude_path(v); }, false);
    top->Add(m_editor->sizer(), 1, wxALL | wxEXPAND, 8);
    add_tip(this, *top, 841, {kProduct});
    add_ok_cancel_buttons(
        *this, *top, [this] { return press_ok(); }, kHelpContextDialogBase + template_number);
    SetSizerAndFit(top);
    m_editor->fill(m_paths);
}

bool CDlgExclude::press_ok()
{
    // Takes the entries from the sorted control, so the order the caller's list had before is not
    // kept.
    m_paths = m_editor->items();
    return true;
}

int CDlgExclude::DoModal()
{
    CentreOnParent();
    return ShowModal();
}

// ---- Net.Data ----------------------------------------------------------------------------------

CDlgNetData::CDlgNetData(wxWindow* parent, std::vector<std::string>& mappings,
                         std::vector<std::string>& macro_paths, bool macro_paths_editable)
    : CDlgListBase(parent, 138, "Net.Data Server Information"), m_mapping_list(mappings),
      m_macro_list(macro_paths)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxStaticBoxSizer(wxVERTICAL, this, "Net.Data Mappings");
    // The static box is the parent of the controls, so they belong to the frame drawn round them.
    // The final true, here and for the macro paths, makes duplicates case-blind.
    m_mappings = std::make_unique<CSortedListEditor>(
        *this, first->GetStaticBox(), 1210, 1039, 1212, 1038,
        CSortedListEditor::CTexts{473, 474, 276, 277, 267, 329},
        [](const std::string& v) { return normalize_net_data_mapping(v); }, true);
    first->Add(m_mappings->sizer(), 1, wxALL | wxEXPAND, 4);
    top->Add(first, 1, wxALL | wxEXPAND, 8);
    auto* second = new wxStaticBoxSizer(wxVERTICAL, this, "Net.Data Macro Paths");
    m_macro_paths = std::make_unique<CSortedListEditor>(
        *this, second->GetStaticBox(), 1211, 1040, 1213, 1041,
        CSortedListEditor::CTexts{475, 476, 278, 279, 284, 330},
        [](const std::string& v) { return normalize_macro_path(v); }, true);
    second->Add(m_macro_paths->sizer(), 1, wxALL | wxEXPAND, 4);
    top->Add(second, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    add_tip(this, *top, 269, {});
    add_ok_cancel_buttons(
        *this, *top, [this] { return press_ok(); }, kHelpContextDialogBase + 138);
    SetSizerAndFit(top);
    m_mappings->fill(m_mapping_list);
    if (macro_paths_editable)
        m_macro_paths->fill(m_macro_list);
    else
    {
        // When the macro paths may not be edited, the list is shown empty, and the controls and
        // the frame round them are greyed.
        m_macro_paths->fill({});
        m_macro_paths->enable(false);
        second->GetStaticBox()->Disable();
    }
}

bool CDlgNetData::press_ok()
{
    // An empty mapping list needs the user's consent. No keeps the dialog open, and as the
    // question comes before the two assignments, both caller lists are still unchanged.
    if (m_mappings->items().empty() && dialog_message(this, 833, dialog_text(833, {kProduct}),
                                                      wxYES_NO | wxICON_INFORMATION) == wxID_NO)
        return false;
    m_mapping_list = m_mappings->items();
    m_macro_list = m_macro_paths->items();
    return true;
}

int CDlgNetData::DoModal()
{
    CentreOnParent();
    return ShowModal();
}

// ---- Select Sites -------------------------------------------------------------------------------

CDlgSelectSites::CDlgSelectSites(wxWindow* parent, std::vector<CSiteEntry>& sites)
    : wxDialog(parent, 384, "Select Sites"), m_sites(sites)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // wxLB_EXTENDED lets the user pick several sites at once, which is why press_ok reads an array
    // of selections.
    m_list = new wxListBox(this, 1370, wxDefaultPosition, wxSize(FromDIP(320), FromDIP(180)), 0,
                           nullptr, wxLB_SORT | wxLB_EXTENDED);
    top->Add(m_list, 1, wxALL | wxEXPAND, 8);
    add_ok_cancel_buttons(*this, *top, [this] { return press_ok(); });
    SetSizerAndFit(top);
    // Only sites whose not_listed is nonzero are offered; the others are skipped, so rows and
    // m_sites do not share indexes.
    for (const CSiteEntry& site : m_sites)
        if (site.not_listed != 0)
            m_list->Append(wxString::FromUTF8(site.name));
}

bool CDlgSelectSites::press_ok()
{
    wxArrayInt chosen;
    // OK with nothing chosen is refused; the way out without a choice is Cancel.
    if (m_list->GetSelections(chosen) == 0)
    {
        dialog_message(this, 963, dialog_text(963), wxOK | wxICON_ERROR);
        return false;
    }
    // Rows are matched to records by name, ignoring case, because the box is sorted and shows just
    // a part of m_sites. Records that share a chosen name are all marked. The choice goes back to
    // the caller as not_listed = 0; no record is added or removed.
    for (CSiteEntry& site : m_sites)
        for (int i : chosen)
            if (equals_no_case(m_list->GetString(static_cast<unsigned>(i)).utf8_string(),
                               site.name))
                site.not_listed = 0;
    return true;
}

int CDlgSelectSites::DoModal()
{
    CentreOnParent();
    return ShowModal();
}

// ---- Password Information ----------------------------------------------------------------------

CDlgPasswordInfo::CDlgPasswordInfo(wxWindow* parent) : wxDialog(parent, 126, "Password Information")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->AddGrowableCol(1);
    // Adds one grid row, label and text box, and returns the box. The order of the three calls
    // below is the order on screen and for the Tab key.
    const auto field = [&](const char* label, int id, long style)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* box = new wxTextCtrl(this, id, wxString(), wxDefaultPosition,
                                   wxSize(FromDIP(260), -1), style);
        // Limits what the user can type in each of the three fields to 256 characters.
        box->SetMaxLength(256);
        grid->Add(box, 1, wxEXPAND);
        return box;
    };
    m_realm = field("&Realm:", 1106, 0);
    m_user = field("&User name:", 1108, 0);
    m_password = field("&Password:", 1107, wxTE_PASSWORD);
    top->Add(grid, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, wxID_ANY,
                              "For the main realm of your site, name the realm 'ROOT'. "),
             0, wxLEFT | wxRIGHT, 8);
    auto* hint = new wxStaticText(this, 1095,
                                  "If access to all or part of your site is protected, enter the "
                                  "realm, user name and password required in the fields above.");
    hint->Wrap(FromDIP(360));
    top->Add(hint, 0, wxALL, 8);
    add_ok_cancel_buttons(
        *this, *top, [this] { return press_ok(); }, kHelpContextDialogBase + 126);
    SetSizerAndFit(top);
    // Any change the user makes to the field sets the flag, and press_ok relies on it to tell a
    // new password from the asterisks shown for the stored one.
    m_password->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { m_password_typed = true; });
}

void CDlgPasswordInfo::show_values()
{
    // ChangeValue fills a field without sending wxEVT_TEXT, so loading the values does not look
    // like typing.
    m_realm->ChangeValue(wxString::FromUTF8(realm));
    m_user->ChangeValue(wxString::FromUTF8(user_name));
    // The password itself never reaches the window: a set one shows as six asterisks.
    m_password->ChangeValue(wxString::FromUTF8(shown_password(password)));
    // Reset after the fields are filled: from here on, only the user's own changes count as a
    // typed password.
    m_password_typed = false;
    // With the realm already set to <ROOT>, the user name is the next thing to enter.
    if (realm == "<ROOT>")
        m_user->SetFocus();
}

int CDlgPasswordInfo::DoModal()
{
    // The members are copied to the fields at each opening, so a caller sets realm, user_name and
    // password before this call.
    show_values();
    CentreOnParent();
    return ShowModal();
}

bool CDlgPasswordInfo::press_ok()
{
    const std::string typed_realm = m_realm->GetValue().utf8_string();
    const std::string typed_user = m_user->GetValue().utf8_string();
    const std::string typed_password = m_password->GetValue().utf8_string();
    // True for an empty text as well as for one made only of spaces and tabs. It tests without
    // trimming, so a name such as " a " passes and is stored with its spaces.
    const auto blank = [](const std::string& t)
    { return t.find_first_not_of(" \t") == std::string::npos; };
    // The number is that of the message shown, 0 for a text without one. The result is false so
    // that each check can return it and keep the dialog open.
    const auto refuse = [this](int number, const std::string& text, wxTextCtrl* box)
    {
        dialog_message(this, number, text, wxOK | wxICON_STOP);
        box->SetFocus();
        return false;
    };
    if (blank(typed_realm))
        return refuse(168, dialog_text(168), m_realm);
    if (blank(typed_user))
        return refuse(169, dialog_text(169), m_user);
    if (has_control_characters(typed_realm))
        return refuse(0, control_characters_message(), m_realm);
    if (has_control_characters(typed_user))
        return refuse(0, control_characters_message(), m_user);
    // An untouched field is skipped because it holds the display text, not the stored password.
    if (m_password_typed && has_control_characters(typed_password))
        return refuse(0, control_characters_message(), m_password);
    // The members are set only after the last check, so a refused OK leaves all three as they
    // were.
    realm = typed_realm;
    user_name = typed_user;
    // An untouched field keeps the stored password; otherwise the asterisks would be saved in its
    // place. A field the user has emptied counts as typed, so it clears the password.
    if (m_password_typed)
        password = typed_password;
    return true;
}
