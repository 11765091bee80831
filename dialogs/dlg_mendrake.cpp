// dlg_mendrake.cpp: the link-repair confirmation dialog.
#include "dialogs/dlg_mendrake.h"

#include "dialogs/shared_dialogs.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <vector>

namespace
{
// Turns a link-repair preview into a question and packs the reply into a sum of bits. DoModal()
// first tries the answer kept in the profile and runs the window only when that sum is 0. The
// constructor creates the controls, then fill() sets their texts, states and first selection from
// the preview. answer() reads nothing but the controls, so a selection that fill() makes in a
// disabled control still counts.
constexpr const char* kDisplayName = "Vorda Plexarium";

wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}
} // namespace

// Only the exact value 1 switches a bit on. With UseMendrake 0 and the other values missing, the
// defaults give 1 + 0 + 0 = 1, repair all; with LeaveStubs 1 as well the sum is 5. If all three
// are off the sum is 0, which DoModal() takes as a reason to ask after all.
int CDlgMendrake::stored_answer()
{
    CProfile& profile = app_profile();
    if (profile.get_int("Settings", "UseMendrake", 1) != 0)
        return 0;
    return (profile.get_int("Settings", "AlwaysFix", 1) == 1 ? 1 : 0) +
           (profile.get_int("Settings", "NeverFix", 0) == 1 ? 2 : 0) +
           (profile.get_int("Settings", "LeaveStubs", 0) == 1 ? 4 : 0);
}

CDlgMendrake::CDlgMendrake(wxWindow* parent, CLinkRepairPreview preview)
    : wxDialog(parent, 107, wx(format_string(789, {kDisplayName}))), m_preview(std::move(preview))
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(this, 1330, GetTitle());
    title->SetFont(title->GetFont().Scaled(1.4f).Bold());
    sizer->Add(title, 0, wxALL, 8);
    m_question = new wxStaticText(this, 1011, wxString());
    sizer->Add(m_question, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    sizer->Add(new wxStaticText(this, 1204, "Do you want to:"), 0, wxALL, 8);
    // wxRB_GROUP starts the group that m_leave joins, so selecting one of the two clears the
    // other.
    m_repair = new wxRadioButton(this, 1007, " Automatically &repair all links?", wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP);
    m_leave = new wxRadioButton(this, 1008, " Perform the operation but do &not repair any links?");
    sizer->Add(m_repair, 0, wxLEFT | wxRIGHT, 16);
    sizer->Add(m_leave, 0, wxLEFT | wxRIGHT | wxTOP, 16);
    m_stub = new wxCheckBox(this, 1034, "Leave \"This page has &moved\" messages.");
    sizer->Add(m_stub, 0, wxALL, 16);
    m_explanation = new wxStaticText(this, 1047, wxString());
    sizer->Add(m_explanation, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    m_details = new wxButton(this, 10, "&Details...");
    buttons->Add(m_details, 0, wxALL, 4);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    m_details->Bind(wxEVT_BUTTON,
                    [this](wxCommandEvent&)
                    {
                        CDlgDetails details(this, details_text(), {});
                        details.ShowModal();
                    });
    // Runs after all the controls exist, because it writes to each of them, and before the fit, so
    // that the window is sized for the final texts.
    fill();
    SetSizerAndFit(sizer);
}

void CDlgMendrake::fill()
{
    const CLinkRepairPreview& p = m_preview;
    const std::string links = std::to_string(p.link_count);
    const std::string files = std::to_string(std::max(0, p.affected_file_count()));
    m_repair->SetValue(true);
    // With no links in either direction there is nothing to repair: the choice is fixed on
    // "leave", and answer() yields 2, or 6 with the box ticked.
    if (p.link_count == 0 && p.own_link_count == 0)
    {
        m_leave->SetValue(true);
        m_repair->Disable();
        m_leave->Disable();
    }
    if (p.link_count == 0)
        m_details->Disable();
    // Joins two neighbouring strings through template 309: 470 gives 470 and 471, 468 gives 468
    // and 469.
    const auto explain = [](int first) {
        return format_string(309, {load_string(first), load_string(first + 1)});
    };
    switch (p.operation)
    {
    case 1: // delete
        m_question->SetLabel(wx(format_string(799, {kDisplayName, links, files})));
        // Disabling keeps the selection. A delete with 3 links still has m_repair set, so OK
        // answers 1, or 5 with the box ticked.
        m_repair->Disable();
        m_leave->Disable();
        m_stub->SetLabel(wx(load_string(122)));
        m_stub->Enable(p.moved_page_allowed);
        m_explanation->SetLabel(wx(load_string(771)));
        break;
    case 2: // copy
        m_question->SetLabel(wx(p.link_count != 0
                                    ? format_string(796, {kDisplayName, links, files, kDisplayName})
                                    : format_string(821, {kDisplayName})));
        m_stub->SetValue(false);
        m_stub->Disable();
        m_explanation->SetLabel(wx(explain(470)));
        break;
    default: // move or rename
        m_question->SetLabel(wx(format_string(796, {kDisplayName, links, files, kDisplayName})));
        m_stub->Enable(p.moved_page_allowed);
        m_explanation->SetLabel(wx(explain(468)));
        break;
    }
    // Wrap() breaks the label as it is now, so it has to follow the switch that sets the text.
    m_explanation->Wrap(420);
}

// fill() leaves one radio button selected, so the result is 1, 2, 5 or 6 and can't be mistaken for
// the 0 of Cancel.
int CDlgMendrake::answer() const
{
    return (m_repair->GetValue() ? 1 : 0) + (m_leave->GetValue() ? 2 : 0) +
           (m_stub->IsChecked() ? 4 : 0);
}

int CDlgMendrake::DoModal()
{
    if (const int stored = stored_answer(); stored != 0)
        return stored;
    return ShowModal() == wxID_OK ? answer() : 0;
}

std::string CDlgMendrake::details_text() const
{
    std::vector<std::string> lines;
    for (const auto& [key, count] : m_preview.affected_files)
        lines.push_back(key.starts_with("When")
                            ? key
                            : (count == 1 ? format_string(768, {key})
                                          : format_string(769, {key, std::to_string(count)})));
    // Sorts the finished lines without regard to case, before the arrow is put in front, so the
    // indent has no part in the order. Lines that differ only in case keep their order from the
    // preview.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b)
                     { return wx(a).CmpNoCase(wx(b)) < 0; });
    std::string text = load_string(m_preview.operation == 1 ? 770 : 150);
    for (const std::string& line : lines)
        text += (line.starts_with("When") ? line : "        ->" + line) + "\r\n";
    return text;
}
