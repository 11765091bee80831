// web_tree_view.cpp: an empty pane that names itself.
#include "views/tree/web_tree_view.h"

#include "platform/string_table.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

CWebTreeView::CWebTreeView(wxWindow* parent) : wxPanel(parent, wxID_ANY)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CWebTreeView::on_paint, this);
}

void CWebTreeView::on_paint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    const wxString name = wxString::FromUTF8(load_string(9004));
    const wxSize extent = dc.GetTextExtent(name);
    dc.DrawText(name, (GetClientSize().x - extent.x) / 2, 8);
}
