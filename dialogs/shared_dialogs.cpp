// shared_dialogs.cpp: the small shared dialogs and controls.
#include "dialogs/shared_dialogs.h"

#include "document/plexarium_doc.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{

// Asks for one value, shows a text with printing, offers the monitor program, picks files and
// opens links, each in a class of its own. Strings are UTF-8 outside the controls and are
// converted on the way in and out. CDlgInput creates its controls in DoModal, after the caller has
// set its members; the other classes set themselves up in their constructors. The file dialogs
// share a first-use flag for the run and a folder kept in the profile.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

bool g_file_dialog_used = false;

// The folder part of a path, up to and including its last separator.
std::string folder_part(const std::string& path)
{
    // Either separator counts: "C:/Site/a.htm" gives "C:/Site/", and a bare file name gives an
    // empty string.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// ---- CDlgInput ------------------------------------------------------------------------------

CDlgInput::CDlgInput(wxWindow* parent) : wxDialog(parent, 139, "Input") {}

void CDlgInput::build()
{
    if (!caption.empty())
        SetTitle(wx(caption));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_edit = new wxTextCtrl(this, 1214, wx(value), wxDefaultPosition, wxSize(320, -1));
    sizer->Add(m_edit, 0, wxALL | wxEXPAND, 8);
    m_prompt = new wxStaticText(this, 1047, wx(prompt));
    // Without a prompt the dialog is shorter and its buttons sit higher.
    if (!prompt.empty())
        sizer->Add(m_prompt, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    else
        m_prompt->Hide();
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(sizer);
    // The Cancel button exists only after CreateButtonSizer, so it cannot be looked up earlier.
    if (cancel_disabled)
        if (wxWindow* cancel = FindWindow(wxID_CANCEL))
            cancel->Disable();
    // The handler does not skip the event, so press_ok alone decides whether OK closes the dialog.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_ok(); }, wxID_OK);
    // The field gets the focus with its whole text selected once the dialog shows.
    CallAfter(
        [this]
        {
            Raise();
            m_edit->SetFocus();
            m_edit->SelectAll();
        });
}

int CDlgInput::DoModal()
{
    build();
    return ShowModal();
}

bool CDlgInput::press_ok()
{
    // Before build there is no edit, and the value set by the caller is tested as it stands.
    // Cancel does not come through here, so it leaves value as the caller set it.
    if (m_edit != nullptr)
        value = m_edit->GetValue().utf8_string();
    if (value.empty() && !empty_value_message.empty())
    {
        // A dialog that is not on screen refuses the empty value without a message box.
        if (IsShown())
            wxMessageBox(wx(empty_value_message), wx(kProductName), wxOK | wxICON_STOP, this);
        if (m_edit != nullptr)
            m_edit->SetFocus();
        return false;
    }
    // EndModal is valid only while ShowModal runs; without a modal loop the result is just the
    // return value.
    if (IsModal())
        EndModal(wxID_OK);
    return true;
}

// ---- CDlgDetails ----------------------------------------------------------------------------

CDlgDetails::CDlgDetails(wxWindow* parent, std::string text,
                         std::function<void(const std::string&, const std::string&)> print)
    : wxDialog(parent, 123, "Details", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_text(std::move(text)), m_print(std::move(print))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxTextCtrl(this, 1096, wx(m_text), wxDefaultPosition, wxSize(420, 240),
                              wxTE_MULTILINE | wxTE_READONLY),
               1, wxALL | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, 1377, "&Print"));
    sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(sizer);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_print(); }, 1377);
}

void CDlgDetails::press_print()
{
    // The title is kept even when no print function was given, so print_title can be read after
    // any press.
    m_print_title = format_string(909, {kProductName});
    if (m_print)
        m_print(m_text, m_print_title);
}

// ---- CDlgMonitorOffer -----------------------------------------------------------------------

CDlgMonitorOffer::CDlgMonitorOffer(wxWindow* parent) : wxDialog(parent, 150, "Vorda Sentinex")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, 1047, wx(load_string(855)));
    // Wrapped before the sizer is fitted; otherwise the dialog would become as wide as the
    // unbroken text.
    text->Wrap(420);
    sizer->Add(text, 0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* no = new wxButton(this, wxID_NO, "No");
    auto* yes = new wxButton(this, wxID_YES, "Yes");
    buttons->Add(no, 0, wxRIGHT, 8);
    buttons->Add(yes);
    sizer->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 12);
    SetSizerAndFit(sizer);
    // Enter presses the default button, and the escape id below sends Esc to the same one.
    no->SetDefault();
    SetEscapeId(wxID_NO);
    SetAffirmativeId(wxID_NO);
    // Both buttons end the dialog themselves, so ShowModal returns kNo or kYes and not the button
    // ids.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kNo); }, wxID_NO);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kYes); }, wxID_YES);
}

// ---- CQXFileDialog --------------------------------------------------------------------------

namespace
{
// wxWidgets expects pairs of label and pattern without closing bars: "Text|*.txt||" becomes
// "Text|*.txt", and a filter of bars alone becomes empty.
std::string wx_filter(std::string filter)
{
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    return filter;
}
} // namespace

CQXFileDialog::CQXFileDialog(bool open, const std::string& default_extension,
                             const std::string& file_name, long style, const std::string& filter,
                             wxWindow* parent)
    : wxFileDialog(parent, wxFileSelectorPromptStr, wxString(), wx(file_name),
                   wx(wx_filter(filter)), style | (open ? wxFD_OPEN : wxFD_SAVE))
{
    (void)default_extension; // the desktop's dialog completes no extension
    // The flag is set even when AppPath yields no folder, so later dialogs of the run do not try
    // again.
    if (!g_file_dialog_used)
    {
        const std::string app_path = app_profile().get_string("Settings", "AppPath");
        const std::string folder = folder_part(app_path);
        if (!folder.empty())
            SetDirectory(wx(to_native_path(folder)));
        g_file_dialog_used = true;
    }
}

CQXFileDialog::~CQXFileDialog()
{
    // The folder is stored when the dialog object is destroyed, not when it closes. An empty path
    // writes nothing, which keeps the folder stored before.
    const std::string chosen = GetPath().utf8_string();
    if (!chosen.empty())
        app_profile().write_string("Settings", "LastDirLocation", folder_part(chosen));
}

void CQXFileDialog::set_initial_folder(std::string folder)
{
    // The folder is a copy, so the caller's string keeps its backslashes.
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    SetDirectory(wx(to_native_path(folder)));
}

void CQXFileDialog::reset_first_use_for_testing()
{
    g_file_dialog_used = false;
}

// ---- CVordaPropSheet ------------------------------------------------------------------------

CVordaPropSheet::CVordaPropSheet(const std::string& caption, wxWindow* parent)
{
    // The context help style has to be set before Create to take effect, which is why the window
    // is created in this second step and not by the base constructor.
    SetExtraStyle(GetExtraStyle() | wxDIALOG_EX_CONTEXTHELP);
    Create(parent, wxID_ANY, wx(caption));
    CreateButtons(wxOK | wxCANCEL | wxHELP);
}

// ---- CHyperlinkStatic -----------------------------------------------------------------------

CHyperlinkStatic::CHyperlinkStatic(wxWindow* parent, int id, const std::string& text)
    : wxStaticText(parent, id, wx(text))
{
    SetForegroundColour(wxColour(0, 0, 255));
    wxFont font = GetFont();
    // GetFont returns a copy; the underline shows only once SetFont hands it back.
    font.SetUnderlined(true);
    SetFont(font);
    SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { click(); });
}

bool CHyperlinkStatic::click()
{
    // The label becomes the target at the first click and stays so: a later change of the label
    // does not change what opens, but set_target does.
    if (m_target.empty())
        m_target = GetLabel().utf8_string();
    // After a failure the colour and m_visited stay as they were, and the next click tries again.
    if (!open_with_user_program(m_target))
        return false;
    m_visited = true;
    SetForegroundColour(wxColour(128, 0, 128));
    Refresh();
    return true;
}
