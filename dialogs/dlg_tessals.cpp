// dlg_tessals.cpp: the list is edited in its control and becomes the page's list only at OK;
// every Tessal is shown by its description text, from which its flag word is read back.
#include "dialogs/dlg_tessals.h"

#include "core/assertion_node.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/list_entry_rules.h"
#include "document/help_pages.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/tessal_flags.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

namespace
{
// Passed as the argument of the message texts 845, 847, 863 and 864.
constexpr const char* kFeature = "Tessal";

// Held in a function-local static, so it exists from its first use and is shared by every Tessals
// dialog in the process. While it is empty, add_or_edit runs the editor modally.
std::function<int(CDlgAddAssertion&)>& editor_driver()
{
    static std::function<int(CDlgAddAssertion&)> driver;
    return driver;
}

// One row ties a kind's flag to its radio button and tip. The constructor builds the buttons from
// these rows, and show_kind looks the tip up in them.
struct CKindRow
{
    // Or-ed into the flag word by press_ok and tested against it by set_up.
    std::int32_t kind;
    int id;
    const char* label;
    // Number of the tip text. 864 is the one that show_kind must fetch with kFeature as its
    // argument.
    int tip;
};
// The kinds in the order their buttons stand and OK tests them.
constexpr CKindRow kKinds[] = {
    {kTessalDisplayText, 1256, "&Display text", 300},
    {kTessalTagText, 1257, "&Tag text", 301},
    {kTessalLink, 1266, "&Link", 310},
    {kTessalForm, 1258, "For&m", 302},
    {kTessalFrame, 1259, "&Frame", 303},
    {kTessalJavaApplet, 1262, "&Java applet", 304},
    {kTessalJavaScript, 1260, "Java&Script", 306},
    {kTessalActiveX, 1263, "Active&X control", 305},
    {kTessalVBScript, 1261, "&VB Script", 307},
    {kTessalCustom, 1265, "C&ustom", 864},
};
// The order in which an existing flag word's kind is found.
constexpr std::int32_t kLoadOrder[] = {
    kTessalDisplayText, kTessalTagText,    kTessalForm,     kTessalFrame, kTessalJavaApplet,
    kTessalActiveX,     kTessalJavaScript, kTessalVBScript, kTessalLink,  kTessalCustom};

// These two kinds are the ones with a case choice; show_kind turns the case box off for the rest.
bool is_text_kind(std::int32_t kind)
{
    return kind == kTessalDisplayText || kind == kTessalTagText;
}
// A script Tessal carries no value: show_kind disables both value boxes and press_ok clears the
// text.
bool is_script_kind(std::int32_t kind)
{
    return kind == kTessalJavaScript || kind == kTessalVBScript;
}
} // namespace

// ---- Add Tessal ----------------------------------------------------------------------------

CDlgAddAssertion::CDlgAddAssertion(wxWindow* parent, const CElement& page, std::string default_page,
                                   TessalValueChoices choices)
    : wxDialog(parent, 148, "Add Tessal"), m_page(page), m_default_page(std::move(default_page)),
      m_choices(std::move(choices))
{
    // The constructor only builds the controls. Their contents depend on the public fields flags,
    // value and caption, which the caller fills in afterwards, so set_up does that part.
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* which = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP starts a group here and another at the first kind below, so choosing a kind
    // leaves the choice between presence and absence alone.
    m_presence =
        new wxRadioButton(this, 1254, "&Presence of", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_absence = new wxRadioButton(this, 1255, "&Absence of");
    which->Add(m_presence, 0, wxRIGHT, 12);
    which->Add(m_absence);
    top->Add(which, 0, wxALL, 8);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Kind");
    auto* grid = new wxGridSizer(2, 4, 12);
    bool first = true;
    for (const CKindRow& row : kKinds)
    {
        auto* button = new wxRadioButton(box->GetStaticBox(), row.id, row.label, wxDefaultPosition,
                                         wxDefaultSize, first ? wxRB_GROUP : 0);
        first = false;
        // Copied so that the handler captures the kind by value; it runs long after this loop has
        // ended.
        const std::int32_t kind = row.kind;
        button->Bind(wxEVT_RADIOBUTTON, [this, kind](wxCommandEvent&) { show_kind(kind); });
        m_kinds.emplace_back(row.kind, button);
        grid->Add(button);
    }
    box->Add(grid, 0, wxALL, 4);
    top->Add(box, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    m_label = new wxStaticText(this, 1288, "Text");
    top->Add(m_label, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    auto* values = new wxBoxSizer(wxHORIZONTAL);
    // The edit box and the combo box share one place in the layout; show_kind shows one of them
    // and hides the other.
    m_edit = new wxTextCtrl(this, 1264, wxString(), wxDefaultPosition, wxSize(FromDIP(300), -1));
    m_list = new wxComboBox(this, 1293, wxString(), wxDefaultPosition, wxSize(FromDIP(300), -1));
    m_browse = new wxButton(this, 1002, "&Browse...");
    m_browse->Bind(wxEVT_BUTTON,
                   [this](wxCommandEvent&)
                   {
                       wxFileDialog chooser(this, "Browse", wxString(), wxString(),
                                            "Libraries (*.so)|*.so|All files (*)|*",
                                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
                       if (chooser.ShowModal() == wxID_OK)
                           m_edit->SetValue(chooser.GetPath());
                   });
    values->Add(m_edit, 1, wxRIGHT, 4);
    values->Add(m_list, 1, wxRIGHT, 4);
    values->Add(m_browse);
    top->Add(values, 0, wxALL | wxEXPAND, 8);
    m_tip = new wxStaticText(this, 1047, wxString(), wxDefaultPosition,
                             wxSize(FromDIP(360), FromDIP(48)));
    top->Add(m_tip, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    m_case = new wxCheckBox(this, 1243, "&Case sensitive");
    m_frames = new wxCheckBox(this, 1322, "Check F&rames");
    top->Add(m_case, 0, wxALL, 8);
    top->Add(m_frames, 0, wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    // press_ok has three outcomes: done closes with OK, cancelled closes with Cancel, and neither
    // keeps the dialog open for a correction. EndModal is valid only in a modal run, hence the
    // IsModal test for an editor that is driven without one.
    ok->Bind(wxEVT_BUTTON,
             [this](wxCommandEvent&)
             {
                 bool cancelled = false;
                 const bool done = press_ok(cancelled);
                 if (IsModal() && (done || cancelled))
                     EndModal(done ? wxID_OK : wxID_CANCEL);
             });
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(buttons, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(make_help_button(this, kHelpContextDialogBase + 148), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    top->Add(row, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizer(top);
    // Hidden until set_up meets an external page. press_ok reads the box even while it is hidden,
    // so a check-frames flag loaded from an existing Tessal is kept.
    m_frames->Hide();
}

// Gives null for a kind without a button. set_up uses the result unchecked, which holds because
// the kinds it passes all stand in kKinds.
wxRadioButton* CDlgAddAssertion::button_of(std::int32_t kind) const
{
    for (const auto& [k, button] : m_kinds)
        if (k == kind)
            return button;
    return nullptr;
}

// The text kinds and Custom take free text in the edit box; the others use the combo box, which
// can offer values from the site.
bool CDlgAddAssertion::uses_edit_box(std::int32_t kind) const
{
    return is_text_kind(kind) || kind == kTessalCustom;
}

// Must run once flags, value and caption are set and before the user or a driver touches the
// controls. A word of 0 starts a new Tessal; anything else is loaded for editing.
void CDlgAddAssertion::set_up()
{
    const bool external = m_page.is_external();
    const bool image_map = m_page.get_type() == element_type::kImageMap;
    if (external)
    {
        // This leaves an external page with the two text kinds, and with Custom when such a Tessal
        // is being edited.
        for (std::int32_t kind : {kTessalLink, kTessalFrame, kTessalForm, kTessalJavaApplet,
                                  kTessalJavaScript, kTessalActiveX, kTessalVBScript})
            button_of(kind)->Disable();
        m_frames->Show();
    }
    if (image_map)
        for (std::int32_t kind : {kTessalDisplayText, kTessalFrame, kTessalForm, kTessalJavaApplet,
                                  kTessalJavaScript, kTessalActiveX, kTessalVBScript})
            button_of(kind)->Disable();
    // A custom Tessal can be edited, but not chosen for a new one.
    button_of(kTessalCustom)->Hide();
    // Both branches call show_kind before they set a value or the case box, because show_kind
    // refills the combo box and switches the case box on or off.
    if (flags == 0)
    {
        m_presence->SetValue(true);
        // Display text has just been disabled for an image map, so the starting kind there is Tag
        // text.
        const std::int32_t kind = image_map ? kTessalTagText : kTessalDisplayText;
        // SetValue on a radio button sends no event, so the handler bound in the constructor does
        // not run and show_kind has to be called by hand.
        button_of(kind)->SetValue(true);
        show_kind(kind);
        m_case->SetValue(false);
        m_frames->SetValue(external);
    }
    else
    {
        // The first kind of kLoadOrder found in the word wins. A word with no kind bit at all is
        // shown as Display text.
        std::int32_t kind = kTessalDisplayText;
        for (std::int32_t k : kLoadOrder)
            if ((flags & k) != 0)
            {
                kind = k;
                break;
            }
        button_of(kind)->SetValue(true);
        show_kind(kind);
        if (uses_edit_box(kind))
            m_edit->ChangeValue(wxString::FromUTF8(value));
        else if (!is_script_kind(kind))
            m_list->SetValue(wxString::FromUTF8(value));
        (flags & kTessalPresence) != 0 ? m_presence->SetValue(true) : m_absence->SetValue(true);
        // For a kind without a case choice show_kind has already cleared and disabled the box, and
        // it must stay that way.
        if (m_case->IsEnabled())
            m_case->SetValue((flags & kTessalCaseSensitive) != 0);
        m_frames->SetValue((flags & kTessalCheckFrames) != 0);
    }
    if (!caption.empty())
        SetTitle(wxString::FromUTF8(caption));
    // Showing and hiding controls changes the space needed, so the dialog is laid out and sized
    // again here, before DoModal centres it.
    Layout();
    Fit();
    (uses_edit_box(chosen_kind()) ? static_cast<wxWindow*>(m_edit) : m_list)->SetFocus();
}

// Brings every control that depends on the kind into step with it. It does not check the radio
// button itself, so callers in code do that first.
void CDlgAddAssertion::show_kind(std::int32_t kind)
{
    const bool edit = uses_edit_box(kind);
    m_edit->Show(edit);
    m_list->Show(!edit);
    // A script kind leaves the combo box visible but disabled and without offers, since there is
    // nothing to enter.
    m_edit->Enable(!is_script_kind(kind));
    m_list->Enable(!is_script_kind(kind));
    m_browse->Show(kind == kTessalCustom);
    // A copy is kept in m_tip_text because Wrap below puts line breaks into the label; tip_text()
    // returns the unbroken text.
    for (const CKindRow& row : kKinds)
        if (row.kind == kind)
            m_tip_text = row.tip == 864 ? dialog_text(864, {kFeature}) : dialog_text(row.tip);
    m_tip->SetLabel(wxString::FromUTF8(m_tip_text));
    m_tip->Wrap(FromDIP(360));
    m_label->SetLabel(is_script_kind(kind)    ? wxString()
                      : kind == kTessalCustom ? wxString::FromUTF8(dialog_text(454))
                      : edit                  ? wxString::FromUTF8(dialog_text(447))
                                              : wxString::FromUTF8(dialog_text(449)));
    // A Custom Tessal has no presence choice, but the disabled buttons keep their value and
    // press_ok still reads it, so an edited one keeps its presence bit.
    const bool presence_choice = kind != kTessalCustom;
    m_presence->Enable(presence_choice);
    m_absence->Enable(presence_choice);
    // The tick is saved and restored only when the box changes between enabled and disabled.
    // Ticked under Display text, then Link: 1 is saved and the box cleared. Then Form: the box is
    // already disabled, so the 1 is not overwritten. Then Tag text: the box is enabled and ticked
    // again.
    if (is_text_kind(kind))
    {
        if (!m_case->IsEnabled())
        {
            m_case->Enable();
            m_case->SetValue(m_saved_case != 0);
        }
    }
    else if (m_case->IsEnabled())
    {
        m_saved_case = m_case->GetValue() ? 1 : 0;
        // Cleared as well as disabled, because press_ok looks at the value alone when it sets the
        // case flag.
        m_case->SetValue(false);
        m_case->Disable();
    }
    if (!edit)
    {
        m_list->Clear();
        // m_choices may be an empty function, and calling an empty std::function throws.
        if (!is_script_kind(kind) && m_choices)
        {
            // Paths that differ only in case are offered once, in the first spelling met: of
            // "Index.html" and "index.html", in that order, only "Index.html" is listed.
            std::vector<std::string> added;
            for (const std::string& path : m_choices(kind))
                if (std::none_of(added.begin(), added.end(),
                                 [&](const std::string& a) { return equals_no_case(a, path); }))
                {
                    added.push_back(path);
                    m_list->Append(wxString::FromUTF8(path));
                }
        }
    }
    Layout();
}

// Does in code what a click does, and likewise has no effect on a kind that set_up disabled for
// this page.
void CDlgAddAssertion::choose_kind(std::int32_t kind)
{
    wxRadioButton* button = button_of(kind);
    if (button == nullptr || !button->IsEnabled())
        return;
    button->SetValue(true);
    show_kind(kind);
}

void CDlgAddAssertion::set_presence(bool presence)
{
    (presence ? m_presence : m_absence)->SetValue(true);
}

void CDlgAddAssertion::set_case_sensitive(bool on)
{
    if (m_case->IsEnabled())
        m_case->SetValue(on);
}

// Writes to the box of the kind chosen at this moment, so choose the kind first; a later change of
// kind may switch to the other box.
void CDlgAddAssertion::set_value_text(const std::string& text)
{
    if (uses_edit_box(chosen_kind()))
        m_edit->SetValue(wxString::FromUTF8(text));
    else
        m_list->SetValue(wxString::FromUTF8(text));
}

std::int32_t CDlgAddAssertion::chosen_kind() const
{
    for (const auto& [kind, button] : m_kinds)
        if (button->GetValue())
            return kind;
    return kTessalDisplayText;
}

// IsShown is tested too because set_up hides the Custom button without disabling it. It reports
// the button's own state, so the answer holds before the dialog is on screen.
bool CDlgAddAssertion::is_kind_enabled(std::int32_t kind) const
{
    const wxRadioButton* button = button_of(kind);
    return button != nullptr && button->IsEnabled() && button->IsShown();
}

bool CDlgAddAssertion::is_case_box_enabled() const
{
    return m_case->IsEnabled();
}

std::string CDlgAddAssertion::tip_text() const
{
    return m_tip_text;
}

std::string CDlgAddAssertion::value_label() const
{
    return m_label->GetLabel().utf8_string();
}

std::vector<std::string> CDlgAddAssertion::offered_values() const
{
    return item_texts(*m_list);
}

int CDlgAddAssertion::DoModal()
{
    set_up();
    CentreOnParent();
    return ShowModal();
}

// Checks the entry and turns it into a flag word and a normalized value. The public fields flags
// and value are written only at the end, so a refused or cancelled press leaves them as they were.
// False with cancelled unset means the user is to correct the entry.
bool CDlgAddAssertion::press_ok(bool& cancelled)
{
    cancelled = false;
    std::int32_t word = m_presence->GetValue() ? kTessalPresence : 0;
    const std::int32_t kind = chosen_kind();
    std::string text =
        uses_edit_box(kind) ? m_edit->GetValue().utf8_string() : m_list->GetValue().utf8_string();
    wxWindow* box = uses_edit_box(kind) ? static_cast<wxWindow*>(m_edit) : m_list;
    // Gives the message, puts the focus back on the box in use and returns false, so a check can
    // end with "return refuse(...)".
    const auto refuse = [&](int number, const std::string& message)
    {
        dialog_message(this, number, message, wxOK | wxICON_ERROR);
        box->SetFocus();
        return false;
    };
    // The Tessal file keeps one Tessal a line.
    if (has_control_characters(text))
        return refuse(0, control_characters_message());
    word |= kind;
    if (is_text_kind(kind))
    {
        if (text.empty())
            return refuse(312, dialog_text(312));
        // One enclosing pair of angle brackets is dropped: "<img src=a>" is kept as "img src=a".
        if (kind == kTessalTagText)
        {
            if (!text.empty() && text.front() == '<')
                text.erase(0, 1);
            // Tested again because the text "<" is empty by now, and back() must not be called on
            // an empty string.
            if (!text.empty() && text.back() == '>')
                text.pop_back();
        }
    }
    else if (kind == kTessalLink)
    {
        // Among the kinds with a combo box, only Link insists on a value; the last branch below
        // normalizes even an empty one.
        if (text.empty())
            return refuse(313, dialog_text(313));
        text = normalize_link_value(text, m_default_page);
    }
    else if (is_script_kind(kind))
        text.clear();
    else if (kind == kTessalCustom)
    {
        std::replace(text.begin(), text.end(), '\\', '/');
        // The library is only looked for here: loading it would run its code before the
        // user has approved it, which the read asks for when it loads the library.
        std::error_code ec;
        // A missing library is a question, not a refusal: Yes keeps the path, No returns to the
        // box and Cancel gives up the editor. With the error code argument a file system error
        // does not throw but counts as no file.
        if (!std::filesystem::is_regular_file(to_native_path(text), ec))
        {
            const int answer = dialog_message(this, 847, dialog_text(847, {kFeature}),
                                              wxYES_NO | wxCANCEL | wxICON_ERROR);
            if (answer == wxID_NO)
            {
                m_edit->SetFocus();
                return false;
            }
            if (answer == wxID_CANCEL)
            {
                cancelled = true;
                return false;
            }
        }
    }
    else
        text = normalize_link_value(text, m_default_page);
    // Without the tick, the ASCII letters of a text are stored in lower case. "Hello" and "HELLO"
    // thus both become "hello", and the exact comparison of values in add_or_edit finds them
    // equal.
    if (m_case->GetValue())
        word |= kTessalCaseSensitive;
    else
        lower_ascii(text);
    if (m_frames->GetValue())
        word |= kTessalCheckFrames;
    flags = word;
    value = text;
    return true;
}

// ---- Tessals -------------------------------------------------------------------------------

CDlgAssertions::CDlgAssertions(wxWindow* parent, const CElement& page, const TessalList& tessals,
                               std::string default_page, TessalValueChoices choices)
    : wxDialog(parent, 147, wxString::FromUTF8(dialog_text(440)), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_page(page), m_default_page(std::move(default_page)), m_choices(std::move(choices))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, 1253, wxString::FromUTF8(m_page.get_path())), 0, wxALL, 8);
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, this, wxString::FromUTF8(dialog_text(441)));
    m_list =
        make_two_column_list(box->GetStaticBox(), 1252, FromDIP(wxSize(480, 200)), 436, 437, 45);
    box->Add(m_list, 1, wxALL | wxEXPAND, 4);
    box->Add(add_edit_remove_buttons(box->GetStaticBox(), m_add, m_edit, m_remove), 0, wxALL, 4);
    top->Add(box, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    add_ok_cancel_buttons(
        *this, *top, [this] { return press_ok(); }, kHelpContextDialogBase + 147);
    SetSizerAndFit(top);
    m_add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_add(); });
    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_edit(); });
    m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_remove(); });
    // Activating a row, as by a double click, edits it. This does not pass through the Edit
    // button, so press_edit checks m_editable itself.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { press_edit(); });
    // Both events are needed because the buttons depend on how many rows are selected, and either
    // event changes that number.
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { update_buttons(); });
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { update_buttons(); });

    const bool global = is_global();
    for (const auto& tessal : tessals)
    {
        // A page's list also holds the failures global Tessals left on it; they are not its own.
        if (!global && tessal->failure_count != 0)
            continue;
        // The last result travels with the row as its item data, so press_ok can write it back for
        // the Tessals that were not edited.
        add_row(describe_flags(tessal->flags), tessal->text, tessal->result, false);
    }
    // press_ok saves to this file, and reports that no site is open when m_file is empty.
    find_tessal_file(m_page.get_path(), m_file);
    if (m_list->GetItemCount() > 0)
        select_only(0);
    // Needed for an empty list, where select_only, which also updates the buttons, was not called.
    update_buttons();
}

// The page of the global Tessals is recognised by its path alone, which equals string 6230.
bool CDlgAssertions::is_global() const
{
    return m_page.get_path() == load_string(6230);
}

// When off, the add, edit and remove actions do nothing and press_ok skips the file, though it
// still calls hand_back.
void CDlgAssertions::set_editable(bool editable)
{
    m_editable = editable;
    update_buttons();
}

// state is the Tessal's result. Kept as item data, it stays with its row when other rows are
// deleted.
void CDlgAssertions::add_row(const std::string& description, const std::string& value, long state,
                             bool select)
{
    const long row = append_two_column_row(*m_list, description, value);
    m_list->SetItemData(row, state);
    if (select)
    {
        select_only(row);
        m_list->EnsureVisible(row);
    }
}

// press_remove passes -1 when the list has become empty.
void CDlgAssertions::select_only(long row)
{
    select_only_row(*m_list, row);
    update_buttons();
}

std::vector<std::pair<std::string, std::string>> CDlgAssertions::rows() const
{
    return two_column_rows(*m_list);
}

void CDlgAssertions::update_buttons()
{
    const int selected = m_list->GetSelectedItemCount();
    m_add->Enable(m_editable);
    m_remove->Enable(m_editable && selected > 0);
    // The editor holds one Tessal, so Edit needs exactly one selected row, while Remove takes any
    // number from one up.
    m_edit->Enable(m_editable && selected == 1);
}

void CDlgAssertions::press_add()
{
    // Index -1 stands for a new Tessal; the empty description and value start the editor from
    // nothing.
    if (m_editable)
        add_or_edit({}, {}, -1);
}

void CDlgAssertions::press_edit()
{
    if (!m_editable)
        return;
    // With several rows selected, which an activation allows, the first selected one is edited.
    const long row = first_selected_row(*m_list);
    if (row < 0)
        return;
    add_or_edit(m_list->GetItemText(row, 0).utf8_string(),
                m_list->GetItemText(row, 1).utf8_string(), row);
}

// Runs the editor until it is cancelled, leaves the Tessal unchanged or gives one that is not yet
// in the list. description and value are its own copies and carry the entry from round to round,
// so after a duplicate the editor opens again with what was entered.
void CDlgAssertions::add_or_edit(std::string description, std::string value, long index)
{
    for (;;)
    {
        CDlgAddAssertion editor(this, m_page, m_default_page, m_choices);
        editor.flags = flags_from_description(description);
        editor.value = value;
        editor.caption = dialog_text(index == -1 ? 434 : 435);
        int answer = 0;
        // A driver replaces only the modal run. DoModal would have called set_up, so it is called
        // here before the driver acts.
        if (editor_driver())
        {
            editor.set_up();
            answer = editor_driver()(editor);
        }
        else
            answer = editor.DoModal();
        // Nothing has been changed in the list yet, so cancelling is harmless in any round.
        if (answer != wxID_OK)
            return;
        // The flags are turned back into their description, since that is what the rows hold and
        // what the comparison uses. Descriptions are compared without case, values exactly.
        description = describe_flags(editor.flags);
        value = editor.value;
        bool duplicate = false;
        for (long i = 0; i < m_list->GetItemCount(); ++i)
        {
            if (!equals_no_case(m_list->GetItemText(i, 0).utf8_string(), description) ||
                m_list->GetItemText(i, 1).utf8_string() != value)
                continue;
            // Returning here leaves the row and its result untouched. For a new Tessal index is
            // -1, which no row has, so any match is a duplicate. Changing row 2 into a copy of row
            // 0 matches at 0, not at 2, and is a duplicate too.
            if (i == index)
                return; // the Tessal was left as it was
            duplicate = true;
            break;
        }
        if (duplicate)
        {
            dialog_message(this, 845, dialog_text(845, {kFeature}), wxOK | wxICON_ERROR);
            continue;
        }
        // An edited Tessal replaces its row and becomes undecided, because the old result was for
        // the earlier flags and value.
        if (index >= 0)
            m_list->DeleteItem(index);
        add_row(description, value, kTessalUndecided, true);
        return;
    }
}

void CDlgAssertions::press_remove()
{
    if (!m_editable || m_list->GetSelectedItemCount() == 0)
        return;
    if (dialog_message(this, 863, dialog_text(863, {kFeature}), wxYES_NO | wxICON_INFORMATION) ==
        wxID_NO)
        return;
    // Rows are deleted from the end so that the indexes still to be visited stay valid. The first
    // one deleted is therefore the highest, and last keeps it.
    long last = -1;
    for (long i = m_list->GetItemCount() - 1; i >= 0; --i)
        if (m_list->GetItemState(i, wxLIST_STATE_SELECTED) != 0)
        {
            m_list->DeleteItem(i);
            last = std::max(last, i);
        }
    const long count = m_list->GetItemCount();
    // Selects the row that moved into the highest deleted place, or the final row. With rows 0 to
    // 4 and 1 and 3 removed, last is 3 and count is 3, so row 2 is selected, which was row 4.
    select_only(count == 0 ? -1 : std::min(last, count - 1));
}

// Builds a fresh list from the rows, reading each flag word back from its description. The file is
// written before hand_back is called, so after a failed save the page has not been given the new
// list and the dialog's rows are still there.
bool CDlgAssertions::press_ok()
{
    TessalList tessals;
    for (long i = 0; i < m_list->GetItemCount(); ++i)
    {
        auto node = std::make_unique<CAssertionNode>();
        node->flags = flags_from_description(m_list->GetItemText(i, 0).utf8_string());
        node->text = m_list->GetItemText(i, 1).utf8_string();
        // Item data is wider than the result field; the value put in by add_row came from such a
        // result or is kTessalUndecided.
        node->result = static_cast<std::int32_t>(m_list->GetItemData(i));
        tessals.push_back(std::move(node));
    }
    if (save && m_editable)
    {
        CError err;
        if (m_file.empty() || !write_tessal_file(m_file, m_page.get_path(), tessals, err))
        {
            // The list is kept for another try rather than lost with the dialog.
            dialog_message(
                this, 0,
                "The Tessals could not be saved" +
                    (m_file.empty() ? std::string(": no site is open.") : " to " + m_file + "."),
                wxOK | wxICON_ERROR);
            return false;
        }
    }
    // Called whether or not the list was saved to the file; an unset hand_back is skipped.
    if (hand_back)
        hand_back(m_page.get_path(), tessals);
    return true;
}

// Applies to all later add and edit actions in the process; passing an empty function brings the
// modal editor back.
void CDlgAssertions::set_editor_driver_for_testing(std::function<int(CDlgAddAssertion&)> driver)
{
    editor_driver() = std::move(driver);
}

int CDlgAssertions::DoModal()
{
    CentreOnParent();
    return ShowModal();
}
