// web_tree_view.h: the file tree pane on the left of the main window. The tree itself comes
// with the tree view; until then the pane shows its name.
#pragma once

#include <wx/panel.h>

class CWebTreeView final : public wxPanel
{
public:
    explicit CWebTreeView(wxWindow* parent);

private:
    void on_paint(wxPaintEvent& event);
};
