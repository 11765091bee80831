// site_drop_target.cpp: the file tree's drop target and its effect filter.
#include "app/site_drop_target.h"

#include <atomic>

namespace
{
// Written by the tree on the user-interface thread; read there too.
std::atomic<int> g_move_allowed{0};
// 1 | 2 | 4 = 7. With this mask the class's calls never reach the link fallbacks below: a copy or
// a link passes unchanged and a refused move becomes a copy.
constexpr int kAllEffects = kDropCopy | kDropMove | kDropLink;
} // namespace

void set_drop_move_allowed(int flag)
{
    g_move_allowed = flag;
}

int filter_drop_effect(int proposed, int allowed)
{
    const bool move_refused = g_move_allowed == 0;
    // One shared bit is enough, and the whole proposal is returned. With the flag at 0, a proposed
    // 2 against 7 fails here and becomes copy, 1, below; a mixed 3 matches neither branch and
    // gives 0.
    if ((proposed & allowed) != 0 && !(move_refused && (proposed & kDropMove) != 0))
        return proposed;
    if (proposed == kDropCopy)
    {
        // A copy the source does not allow may become a move only while moves are allowed:
        // the flag refuses moves whatever was proposed.
        if ((allowed & kDropMove) != 0 && !move_refused)
            return kDropMove;
        return (allowed & kDropLink) != 0 ? kDropLink : 0;
    }
    if (proposed == kDropMove)
    {
        if ((allowed & kDropCopy) != 0)
            return kDropCopy;
        return (allowed & kDropLink) != 0 ? kDropLink : 0;
    }
    return 0;
}

CSiteDropTarget::CSiteDropTarget(CSiteDropHandlers handlers) : m_handlers(std::move(handlers)) {}

int CSiteDropTarget::effect_of(wxDragResult result)
{
    switch (result)
    {
    case wxDragCopy:
        return kDropCopy;
    case wxDragMove:
        return kDropMove;
    case wxDragLink:
        return kDropLink;
    default:
        return 0;
    }
}

wxDragResult CSiteDropTarget::result_of(int effect)
{
    switch (effect)
    {
    case kDropCopy:
        return wxDragCopy;
    case kDropMove:
        return wxDragMove;
    case kDropLink:
        return wxDragLink;
    default:
        return wxDragNone;
    }
}

wxDragResult CSiteDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def)
{
    // The handler runs before the filter reads the flag, so a flag it sets or clears counts for
    // this answer. Without a handler, wx's own suggestion is proposed.
    const int proposed =
        m_handlers.drag_enter ? m_handlers.drag_enter(x, y, effect_of(def)) : effect_of(def);
    m_effect = filter_drop_effect(proposed, kAllEffects);
    return result_of(m_effect);
}

wxDragResult CSiteDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def)
{
    const int proposed =
        m_handlers.drag_over ? m_handlers.drag_over(x, y, effect_of(def)) : effect_of(def);
    m_effect = filter_drop_effect(proposed, kAllEffects);
    return result_of(m_effect);
}

void CSiteDropTarget::OnLeave()
{
    if (m_handlers.drag_leave)
        m_handlers.drag_leave();
}

wxDragResult CSiteDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def)
{
    // GetData fills the data object, so the names can be read only after it.
    if (!GetData())
        return wxDragNone;
    std::vector<std::string> files;
    if (const auto* data = dynamic_cast<const wxFileDataObject*>(GetDataObject()))
        for (const wxString& name : data->GetFilenames())
            files.push_back(name.utf8_string());
    return drop_files(x, y, def, files);
}

wxDragResult CSiteDropTarget::drop_files(wxCoord x, wxCoord y, wxDragResult def,
                                         const std::vector<std::string>& files)
{
    // Asks the drag-over handler once more at the drop point, which also refreshes m_effect. The
    // test for none matters for mixed masks: m_effect may hold 3, which result_of turns into none,
    // and 0 is used instead.
    const int effect =
        filter_drop_effect(OnDragOver(x, y, def) == wxDragNone ? 0 : m_effect, kAllEffects);
    // Called even when effect is 0. Only -1 goes on to the plain drop; an answer of 0 ends the
    // drop as none.
    const int extended =
        m_handlers.drop_extended ? m_handlers.drop_extended(files, x, y, effect) : -1;
    if (extended != -1)
        return result_of(extended);
    if (effect == 0)
    {
        // The drag ends here without a drop, so drag_leave gets its turn.
        OnLeave();
        return wxDragNone;
    }
    return m_handlers.drop && m_handlers.drop(files, x, y, effect) ? result_of(effect) : wxDragNone;
}

bool CSiteDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString&)
{
    // OnData hands the files on itself.
    return false;
}
