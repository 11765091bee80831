// site_drop_target.h: the drop target the file tree registers for itself, so that files
// dragged from the desktop or from the tree can be dropped on its folders; a move is refused
// while the process-wide allow-move flag is clear.
#pragma once

#include "document/tree_drop_rules.h"

#include <wx/dnd.h>

#include <functional>
#include <string>
#include <vector>

/// The drop effects: copy 1 and move 2 (tree_drop_rules.h), link 4.
constexpr int kDropLink = 4;

/// Stores the allow-move flag (0 at start). The tree sets it at the start of its drag-enter and
/// drag-over handling and clears it when the drag leaves.
void set_drop_move_allowed(int flag);

/// The effect the target proposes (e), passed against the effects the source allows (a): e
/// when they share a bit and it is not a refused move; a refused or unavailable copy becomes a
/// move, a move a copy, either then a link, else none.
int filter_drop_effect(int proposed, int allowed);

/// What the tree answers as the drag goes on: each handler gets the point in the target
/// window's client coordinates and the effect the drag proposes, and returns its own effect.
struct CSiteDropHandlers
{
    std::function<int(int x, int y, int proposed)> drag_enter;
    std::function<int(int x, int y, int proposed)> drag_over;
    std::function<void()> drag_leave;
    /// The extended drop: -1 declines it, and the plain drop gets the files.
    std::function<int(const std::vector<std::string>& files, int x, int y, int effect)>
        drop_extended;
    /// The plain drop; true when it took the files.
    std::function<bool(const std::vector<std::string>& files, int x, int y, int effect)> drop;
};

/// A file drop target whose every effect passes through filter_drop_effect. The source's
/// allowed effects are not told to a drop target here; they count as copy, move and link.
class CSiteDropTarget final : public wxFileDropTarget
{
public:
    explicit CSiteDropTarget(CSiteDropHandlers handlers);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;
    /// The drop once its files are known (OnData, after wx fetched them): the extended drop,
    /// else the plain one with the effect the drag-over answers.
    wxDragResult drop_files(wxCoord x, wxCoord y, wxDragResult def,
                            const std::vector<std::string>& files);

    /// The effects of wx's drag results and back.
    static int effect_of(wxDragResult result);
    static wxDragResult result_of(int effect);

private:
    CSiteDropHandlers m_handlers;
    int m_effect = 0;
};
