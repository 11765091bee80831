// source_drop_target.h: the Source View's drop target. A file dragged from the desktop's file
// manager or from the file tree goes to the editor's dropped-file handling (a tag, or the link
// under the drop point replaced); dragged text goes on to the editor's own text drop, so that a
// selection can still be dragged within the text.
#pragma once

#include <wx/dnd.h>

#include <string>
#include <vector>

class CSourceEditCtrl;

class CSourceDropTarget final : public wxDropTarget
{
public:
    explicit CSourceDropTarget(CSourceEditCtrl& editor);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;
    /// The drop of files once they are known (OnData, after wx fetched them): the first file
    /// goes to the editor. A file is only ever linked, never moved: the result is a copy or
    /// none.
    wxDragResult drop_files(wxCoord x, wxCoord y, const std::vector<std::string>& files);

private:
    /// Whether the drag brings text rather than files.
    bool drags_text();

    CSourceEditCtrl& m_editor;
    wxFileDataObject* m_files = nullptr; // both owned by the composite
    wxTextDataObject* m_text = nullptr;
};
