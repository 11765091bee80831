// web_tree_view.cpp: the tree control over the file tree's model. The model owns the items, the
// loading of folders and the selection; the control shows them and hands it the mouse.
#include "views/tree/web_tree_view.h"

#include "core/url.h"
#include "document/plexarium_doc.h"
#include "engine/read/site_manager.h"

#include <wx/graphics.h>
#include <wx/imaglist.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/time.h>
#include <wx/treectrl.h>

#include <algorithm>

namespace
{
constexpr int kImageSize = 16;
constexpr int kImageCount = 17;

/// The control's item data: the model's id of the item.
class CTreeItemData final : public wxTreeItemData
{
public:
    explicit CTreeItemData(TreeItemId id) : m_id(id) {}
    TreeItemId id() const { return m_id; }

private:
    TreeItemId m_id;
};

void draw_folder(wxGraphicsContext& gc, bool open)
{
    gc.SetPen(wxPen(wxColour(150, 110, 20)));
    gc.SetBrush(wxBrush(wxColour(240, 200, 80)));
    gc.DrawRectangle(1.5, 3.5, 6, 2);
    gc.DrawRectangle(1.5, 4.5, 13, 9);
    if (open)
    {
        gc.SetBrush(wxBrush(wxColour(255, 228, 140)));
        wxGraphicsPath flap = gc.CreatePath();
        flap.MoveToPoint(3.5, 7.5);
        flap.AddLineToPoint(15.5, 7.5);
        flap.AddLineToPoint(13.5, 13.5);
        flap.AddLineToPoint(1.5, 13.5);
        flap.CloseSubpath();
        gc.DrawPath(flap);
    }
}

void draw_page(wxGraphicsContext& gc)
{
    gc.SetPen(wxPen(wxColour(90, 90, 90)));
    gc.SetBrush(*wxWHITE_BRUSH);
    wxGraphicsPath page = gc.CreatePath();
    page.MoveToPoint(3.5, 1.5);
    page.AddLineToPoint(9.5, 1.5);
    page.AddLineToPoint(12.5, 4.5);
    page.AddLineToPoint(12.5, 14.5);
    page.AddLineToPoint(3.5, 14.5);
    page.CloseSubpath();
    gc.DrawPath(page);
    gc.StrokeLine(9.5, 1.5, 9.5, 4.5);
    gc.StrokeLine(9.5, 4.5, 12.5, 4.5);
}

// The tree's pictures by the model's numbers (tree_image): the placeholder's is empty; active
// content is a blue mark on the page, recorded entries add lines, the flag is red; what is
// marked for deployment carries a green tick.
wxBitmap tree_picture(int index)
{
    wxImage image(kImageSize, kImageSize);
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), kImageSize * kImageSize, static_cast<unsigned char>(0));
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (!gc)
            return wxBitmap(image);
        switch (index)
        {
        case tree_image::kFolderClosed:
        case tree_image::kMarkedFolderClosed:
            draw_folder(*gc, false);
            break;
        case tree_image::kFolderOpen:
        case tree_image::kMarkedFolderOpen:
            draw_folder(*gc, true);
            break;
        case tree_image::kFile:
        case tree_image::kMarkedFile:
        case tree_image::kActivePage:
        case tree_image::kActivePageEntries:
        case tree_image::kActivePageFlag:
        case tree_image::kActivePageEntriesFlag:
            draw_page(*gc);
            break;
        default:
            break;
        }
        if (index >= tree_image::kActivePage && index <= tree_image::kActivePageEntriesFlag)
        {
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(wxColour(30, 80, 210)));
            gc->DrawEllipse(5, 6, 5, 5);
        }
        if (index == tree_image::kActivePageEntries || index == tree_image::kActivePageEntriesFlag)
        {
            gc->SetPen(wxPen(wxColour(30, 80, 210)));
            gc->StrokeLine(5, 12.5, 11, 12.5);
        }
        if (index == tree_image::kActivePageFlag || index == tree_image::kActivePageEntriesFlag)
        {
            gc->SetPen(wxPen(wxColour(210, 0, 0), 2));
            gc->StrokeLine(11.5, 7, 11.5, 14);
            gc->SetBrush(wxBrush(wxColour(210, 0, 0)));
            gc->DrawRectangle(11.5, 7, 4, 3);
        }
        if (index == tree_image::kMarkedFolderClosed || index == tree_image::kMarkedFolderOpen ||
            index == tree_image::kMarkedFile)
        {
            gc->SetPen(wxPen(wxColour(0, 150, 0), 2));
            gc->StrokeLine(7, 11, 9.5, 13.5);
            gc->StrokeLine(9.5, 13.5, 14.5, 7.5);
        }
    }
    return wxBitmap(image);
}

wxString wx_text(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}
} // namespace

CWebTreeView::CWebTreeView(wxWindow* parent, CPlexariumDoc& document)
    : wxPanel(parent, wxID_ANY), m_document(document)
{
    m_ctrl = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE |
                                wxBORDER_NONE);
    m_images = std::make_unique<wxImageList>(kImageSize, kImageSize, true, kImageCount);
    for (int i = 0; i < kImageCount; ++i)
        m_images->Add(tree_picture(i));
    m_ctrl->SetImageList(m_images.get());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_ctrl, 1, wxEXPAND);
    SetSizer(sizer);
    m_model.set_change_callback([this](TreeChange change, TreeItemId id)
                                { on_model_change(change, id); });
    m_ctrl->Bind(wxEVT_LEFT_DOWN, &CWebTreeView::on_left_down, this);
    m_ctrl->Bind(wxEVT_LEFT_UP, &CWebTreeView::on_left_up, this);
    m_ctrl->Bind(wxEVT_LEFT_DCLICK, &CWebTreeView::on_left_double_click, this);
    m_ctrl->Bind(wxEVT_TREE_ITEM_EXPANDING, &CWebTreeView::on_expanding_or_collapsing, this);
    m_ctrl->Bind(wxEVT_TREE_ITEM_COLLAPSING, &CWebTreeView::on_expanding_or_collapsing, this);
    // The selection is the model's, drawn as highlighted items: the control's own stays unused.
    m_ctrl->Bind(wxEVT_TREE_SEL_CHANGING, [](wxTreeEvent& event) { event.Veto(); });
}

CWebTreeView::~CWebTreeView()
{
    m_model.set_change_callback(nullptr);
    m_ctrl->SetImageList(nullptr);
}

wxWindow* CWebTreeView::focus_window()
{
    return m_ctrl;
}

void CWebTreeView::set_page_hooks(std::function<std::string()> current_page,
                                  std::function<void(const std::string&)> show_page)
{
    m_current_page = std::move(current_page);
    m_show_page = std::move(show_page);
}

wxTreeItemId CWebTreeView::wx_item(TreeItemId id) const
{
    const auto found = m_items.find(id);
    return found != m_items.end() ? found->second : wxTreeItemId();
}

TreeItemId CWebTreeView::model_id(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return kNoTreeItem;
    const auto* data = static_cast<const CTreeItemData*>(m_ctrl->GetItemData(item));
    return data != nullptr ? data->id() : kNoTreeItem;
}

std::string CWebTreeView::current_page() const
{
    std::string page = m_current_page ? m_current_page() : std::string();
    const std::string root = m_source ? m_source->root_address() : std::string();
    // The view names its page by address; the tree's paths are below the site's root.
    if (!root.empty() && page.size() >= root.size() && page.compare(0, root.size(), root) == 0)
    {
        page.erase(0, root.size());
        if (page.empty() || page.front() != '/')
            page.insert(page.begin(), '/');
    }
    return page;
}

void CWebTreeView::clear()
{
    m_model.set_source(nullptr);
    m_source.reset();
    m_manager = nullptr;
    m_model.fill();
}

void CWebTreeView::on_update(int hint)
{
    CSiteManager* manager = m_document.site_manager();
    // While the agents read, a walk of the deployment tree on every update would hold its lock
    // against them: the tree follows once the read ended (its end is an update too).
    if (manager != nullptr && m_document.is_reading())
    {
        if (manager != m_manager)
            clear();
        return;
    }
    if (manager != m_manager || hint == kHintSiteChanged)
    {
        if (manager != m_manager)
        {
            clear();
            m_manager = manager;
            if (manager != nullptr)
                m_source = std::make_unique<CSiteTreeSource>(*manager, m_document.site().servers);
            m_model.set_source(m_source.get());
            m_model.fill();
            // A site opens with its root open and its current page chosen.
            const CTreeItem* root = m_model.item(m_model.site_root());
            if (root != nullptr && !root->expanded)
                m_model.toggle_folder(root->id);
            if (m_source)
                on_update(kHintSelection);
        }
        else if (!m_model.refresh() && m_source)
            on_update(kHintSelection);
        return;
    }
    if (!m_source)
        return;
    std::string full;
    join_path(m_source->root_address(), current_page(), full);
    select_address(full);
}

void CWebTreeView::select_address(const std::string& full)
{
    if (!m_source)
        return;
    m_model.deselect_all();
    m_model.select_path(full, true);
    // The folders opened on the way are told as their children only.
    for (TreeItemId folder = m_model.parent(m_model.anchor()); folder != kNoTreeItem;
         folder = m_model.parent(folder))
        show_expansion(folder);
    if (const wxTreeItemId anchor = wx_item(m_model.anchor()); anchor.IsOk())
    {
        const bool was_syncing = m_syncing;
        m_syncing = true;
        m_ctrl->EnsureVisible(anchor);
        m_syncing = was_syncing;
    }
}

void CWebTreeView::rebuild()
{
    const bool was_syncing = m_syncing;
    m_syncing = true;
    m_ctrl->Freeze();
    m_items.clear();
    m_ctrl->DeleteAllItems();
    const wxTreeItemId top = m_ctrl->AddRoot(wxString());
    for (const TreeItemId root : m_model.roots())
        if (const CTreeItem* data = m_model.item(root))
        {
            const wxTreeItemId item = m_ctrl->AppendItem(top, wx_text(data->label), data->image,
                                                         data->image, new CTreeItemData(root));
            m_items[root] = item;
            show_item(item, *data);
            add_children(item, root);
            show_expansion(root);
        }
    m_ctrl->Thaw();
    m_syncing = was_syncing;
}

void CWebTreeView::add_children(const wxTreeItemId& parent, TreeItemId id)
{
    for (const TreeItemId child : m_model.children(id))
        if (const CTreeItem* data = m_model.item(child))
        {
            const wxTreeItemId item = m_ctrl->AppendItem(parent, wx_text(data->label), data->image,
                                                         data->image, new CTreeItemData(child));
            m_items[child] = item;
            show_item(item, *data);
            add_children(item, child);
            show_expansion(child);
        }
}

void CWebTreeView::forget_children(const wxTreeItemId& parent)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_ctrl->GetFirstChild(parent, cookie); child.IsOk();
         child = m_ctrl->GetNextChild(parent, cookie))
    {
        forget_children(child);
        m_items.erase(model_id(child));
    }
    m_ctrl->DeleteChildren(parent);
}

void CWebTreeView::show_item(const wxTreeItemId& item, const CTreeItem& data)
{
    m_ctrl->SetItemText(item, wx_text(data.label));
    m_ctrl->SetItemImage(item, data.image);
    m_ctrl->SetItemImage(item, data.image, wxTreeItemIcon_Selected);
    m_ctrl->SetItemBold(item, data.bold);
    m_ctrl->SetItemBackgroundColour(
        item, data.selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : wxNullColour);
    m_ctrl->SetItemTextColour(item, data.selected
                                        ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                    : data.cut ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                                               : wxNullColour);
}

void CWebTreeView::show_expansion(TreeItemId id)
{
    const CTreeItem* data = m_model.item(id);
    const wxTreeItemId item = wx_item(id);
    if (data == nullptr || !item.IsOk() || !data->is_folder())
        return;
    const bool was_syncing = m_syncing;
    m_syncing = true;
    if (data->expanded && !m_ctrl->IsExpanded(item))
        m_ctrl->Expand(item);
    else if (!data->expanded && m_ctrl->IsExpanded(item))
        m_ctrl->Collapse(item);
    m_syncing = was_syncing;
}

void CWebTreeView::on_model_change(TreeChange change, TreeItemId id)
{
    switch (change)
    {
    case TreeChange::Reset:
        rebuild();
        break;
    case TreeChange::Children:
        if (const wxTreeItemId item = wx_item(id); item.IsOk())
        {
            const bool was_syncing = m_syncing;
            m_syncing = true;
            m_ctrl->Freeze();
            forget_children(item);
            add_children(item, id);
            m_ctrl->Thaw();
            m_syncing = was_syncing;
            show_expansion(id);
        }
        break;
    case TreeChange::Item:
        if (const wxTreeItemId item = wx_item(id); item.IsOk())
            if (const CTreeItem* data = m_model.item(id))
            {
                show_item(item, *data);
                show_expansion(id);
            }
        break;
    case TreeChange::Selection:
        for (const auto& [each, item] : m_items)
            if (const CTreeItem* data = m_model.item(each))
                show_item(item, *data);
        break;
    }
}

void CWebTreeView::show_file(TreeItemId file)
{
    const CTreeItem* data = m_model.item(file);
    if (data == nullptr || !data->is_file() || !m_show_page)
        return;
    m_show_page(m_model.item_path(file));
}

void CWebTreeView::on_left_down(wxMouseEvent& event)
{
    m_ctrl->SetFocus();
    if (!m_source)
        return;
    int flags = 0;
    const wxTreeItemId item = m_ctrl->HitTest(event.GetPosition(), flags);
    const TreeItemId id = model_id(item);
    if (id == kNoTreeItem)
        return;
    if ((flags & wxTREE_HITTEST_ONITEMBUTTON) != 0)
    {
        m_model.toggle_folder(id);
        return;
    }
    const long long now = wxGetLocalTimeMillis().GetValue();
    const bool passed = now - m_last_click_ms > wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    // Label edits are not built yet: no press arms one.
    const CFileTreeModel::CPress press =
        m_model.press(id, event.ControlDown(), event.ShiftDown(),
                      (flags & wxTREE_HITTEST_ONITEMLABEL) != 0, passed, false, current_page());
    m_last_click_ms = now;
    if (press.show_page != kNoTreeItem)
        show_file(press.show_page);
}

void CWebTreeView::on_left_up(wxMouseEvent&)
{
    if (!m_source)
        return;
    if (const TreeItemId file = m_model.release(current_page()); file != kNoTreeItem)
        show_file(file);
}

void CWebTreeView::on_left_double_click(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = m_ctrl->HitTest(event.GetPosition(), flags);
    const CTreeItem* data = m_model.item(model_id(item));
    if (data != nullptr && data->is_folder() &&
        (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON)) != 0)
        m_model.toggle_folder(data->id);
}

void CWebTreeView::on_expanding_or_collapsing(wxTreeEvent& event)
{
    if (m_syncing)
        return;
    // Opened or closed by the keyboard: the model loads or drops the folder's children, and the
    // control follows it.
    event.Veto();
    const TreeItemId id = model_id(event.GetItem());
    const bool open = event.GetEventType() == wxEVT_TREE_ITEM_EXPANDING;
    CallAfter(
        [this, id, open]
        {
            const CTreeItem* data = m_model.item(id);
            if (data != nullptr && data->is_folder() && data->expanded != open)
                m_model.toggle_folder(id);
        });
}

void CWebTreeView::expand_all(int expand)
{
    m_model.expand_all(expand != 0);
}

bool CWebTreeView::has_items() const
{
    return m_model.has_items();
}
