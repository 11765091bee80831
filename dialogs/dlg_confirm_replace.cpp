// dlg_confirm_replace.cpp: the replace question of a copy or move.
#include "dialogs/dlg_confirm_replace.h"

#include "core/utilities.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <filesystem>

#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

// Shows the facts of two items and turns a button press into one of the four answer codes. The
// constructor builds blank labels and the buttons, set_files stores both paths in one slash form,
// and fill runs describe on each side and writes the labels. DoModal then shows the dialog, so
// set_files has to come first or the labels stay blank. The text getters read the labels back, so
// they return what the user sees.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

/// The size and time lines of an item: a file's "n bytes" and last-write time, a folder's
/// path in the time line; both empty for an item that is not there.
void describe(const std::string& path, std::string& size, std::string& time, bool& folder,
              bool& found)
{
    // The error_code overload keeps a missing or unreachable path from throwing; such a path ends
    // up as not found. status follows symbolic links, so a link to a folder counts as a folder.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    found = !ec && fs::exists(status);
    folder = found && fs::is_directory(status);
    size.clear();
    time.clear();
    if (!found)
        return;
    if (folder)
    {
        time = path;
        return;
    }
    size = format_string(455, {std::to_string(fs::file_size(path, ec))});
    struct stat info
    {
    };
    // When stat fails the time line stays empty while the size line is already filled.
    if (::stat(path.c_str(), &info) == 0)
        time = format_date_time_text(static_cast<std::int64_t>(info.st_mtime), 2, 2, false);
}
} // namespace

CDlgConfirmReplace::CDlgConfirmReplace(wxWindow* parent)
    : wxDialog(parent, 114, wx(format_string(786, {"Vorda Plexarium"})))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(this, 1012, GetTitle());
    heading->SetFont(heading->GetFont().Scaled(1.3f).Bold());
    sizer->Add(heading, 0, wxALL, 8);
    m_message = new wxStaticText(this, 1011, wxString());
    sizer->Add(m_message, 0, wxLEFT | wxRIGHT, 8);
    // The label pointers come in by reference, so each call stores its two new controls straight
    // into the members that fill later writes to.
    const auto lines =
        [&](const char* label, int size_id, int time_id, wxStaticText*& size, wxStaticText*& time)
    {
        sizer->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxTOP, 8);
        size = new wxStaticText(this, size_id, wxString());
        time = new wxStaticText(this, time_id, wxString());
        sizer->Add(size, 0, wxLEFT, 40);
        sizer->Add(time, 0, wxLEFT, 40);
    };
    lines("Would you like to replace:", 1051, 1052, m_destination_size, m_destination_time);
    lines("with:", 1049, 1050, m_source_size, m_source_time);
    // Each row ties a control id to the code its button returns. The ids are not the answers: the
    // button with id 1041 ends the dialog with kYes, which is 1.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const struct
    {
        int id;
        const char* text;
        int answer;
    } choices[] = {{1041, "&Yes", kYes},
                   {1042, "&No", kNo},
                   {3, "Yes to &All", kYesToAll},
                   {wxID_CANCEL, "&Cancel", kCancel}};
    for (const auto& choice : choices)
    {
        auto* button = new wxButton(this, choice.id, choice.text);
        buttons->Add(button, 0, wxALL, 4);
        // Copied for the handler, which runs long after this loop and its variables are gone.
        const int answer = choice.answer;
        button->Bind(wxEVT_BUTTON, [this, answer](wxCommandEvent&) { EndModal(answer); });
    }
    sizer->Add(buttons, 0, wxALL, 4);
    SetSizerAndFit(sizer);
    // Enter replaces; Escape stops the whole operation, it never answers No.
    SetDefaultItem(FindWindow(1041));
    SetAffirmativeId(1041);
    SetEscapeId(wxID_CANCEL);
}

// Leading blanks are cut and backslashes become slashes, because fill looks for the last '/' to
// find the name. For example "  docs\a.htm" becomes "docs/a.htm". A path of blanks only becomes
// empty, since erase then runs to the end of the string.
void CDlgConfirmReplace::set_files(const std::string& source, const std::string& destination)
{
    const auto tidy = [](std::string path)
    {
        path.erase(0, path.find_first_not_of(" \t"));
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return path;
    };
    m_source = tidy(source);
    m_destination = tidy(destination);
    fill();
}

void CDlgConfirmReplace::fill()
{
    // The name in the question comes from the destination: "/site/docs/a.htm" gives "a.htm", and a
    // path without a slash gives an empty name.
    const auto slash = m_destination.rfind('/');
    const std::string name = slash == std::string::npos ? "" : m_destination.substr(slash + 1);
    std::string size, time;
    bool folder = false, found = false;
    describe(m_source, size, time, folder, found);
    m_source_size->SetLabel(wx(size));
    m_source_time->SetLabel(wx(time));
    // Built before the second describe call, which overwrites found and folder. The wording
    // therefore follows the source's kind, 969 for a folder and 123 for a file, and stays empty
    // when the source is not there.
    std::string message = found ? format_string(folder ? 969 : 123, {name}) : std::string();
    describe(m_destination, size, time, folder, found);
    m_destination_size->SetLabel(wx(size));
    m_destination_time->SetLabel(wx(time));
    m_message->SetLabel(wx(message));
    Fit();
}

// Any code other than the three explicit answers becomes kCancel, so an unexpected end of the
// modal loop is not taken as leave to replace.
int CDlgConfirmReplace::DoModal()
{
    const int answer = ShowModal();
    return answer == kYes || answer == kNo || answer == kYesToAll ? answer : kCancel;
}

std::string CDlgConfirmReplace::message() const
{
    return m_message->GetLabel().utf8_string();
}

// Size first, then time, joined by "|". A folder has no size line, so its result starts with the
// bar and the path follows.
std::string CDlgConfirmReplace::destination_lines() const
{
    return (m_destination_size->GetLabel() + "|" + m_destination_time->GetLabel()).utf8_string();
}

std::string CDlgConfirmReplace::source_lines() const
{
    return (m_source_size->GetLabel() + "|" + m_source_time->GetLabel()).utf8_string();
}
