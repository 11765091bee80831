// source_drop_target.cpp: the Source View's drop target.
#include "views/source/source_drop_target.h"

#include "views/source/source_edit_ctrl.h"

// SetDataObject() hands the composite to the drop target, which deletes it, so the two raw
// pointers kept here stay valid as long as this object.
CSourceDropTarget::CSourceDropTarget(CSourceEditCtrl& editor) : m_editor(editor)
{
    auto* data = new wxDataObjectComposite;
    m_files = new wxFileDataObject;
    m_text = new wxTextDataObject;
    // Files first: a file manager offers a file's name as text too.
    data->Add(m_files, true);
    data->Add(m_text);
    SetDataObject(data);
}

// A drag that matches neither format counts as no text and is then judged by the rule for files.
bool CSourceDropTarget::drags_text()
{
    const wxDataFormat format = GetMatchingPair();
    return format.GetType() == wxDF_UNICODETEXT || format.GetType() == wxDF_TEXT;
}

wxDragResult CSourceDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def)
{
    return OnDragOver(x, y, def);
}

wxDragResult CSourceDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def)
{
    // The editor's drag caret shows where the text or the tag will go.
    const wxDragResult text_result = m_editor.DoDragOver(x, y, def);
    if (drags_text())
        return text_result;
    // The editor's own answer is meant for text, so for files it is replaced by whether a drop
    // would be taken.
    return m_editor.accepts_dropped_files() ? wxDragCopy : wxDragNone;
}

void CSourceDropTarget::OnLeave()
{
    m_editor.DoDragLeave();
}

wxDragResult CSourceDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def)
{
    // The data objects are filled by this call; before it the text and the file names cannot be
    // read.
    if (!GetData())
        return wxDragNone;
    const auto* data = static_cast<wxDataObjectComposite*>(GetDataObject());
    if (data->GetReceivedFormat().GetType() != wxDF_FILENAME)
        return m_editor.DoDropText(x, y, m_text->GetText()) ? def : wxDragNone;
    std::vector<std::string> files;
    for (const wxString& name : m_files->GetFilenames())
        files.push_back(name.utf8_string());
    return drop_files(x, y, files);
}

wxDragResult CSourceDropTarget::drop_files(wxCoord x, wxCoord y,
                                           const std::vector<std::string>& files)
{
    // A file drop does not pass through the editor's text drop, so the drag caret has to be taken
    // away here, also when the drop is refused below.
    m_editor.DoDragLeave();
    if (files.empty() || !m_editor.accepts_dropped_files())
        return wxDragNone;
    return m_editor.on_file_dropped(wxPoint(x, y), files.front()) != 0 ? wxDragCopy : wxDragNone;
}
