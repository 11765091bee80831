// web_tree_view.cpp: the tree control over the file tree's model. The model owns the items, the
// loading of folders and the selection; the control shows them and hands it the mouse.
#include "views/tree/web_tree_view.h"

#include "app/site_drop_target.h"
#include "app/wx_menus.h"
#include "core/element.h"
#include "core/url.h"
#include "document/command_ids.h"
#include "document/plexarium_doc.h"
#include "document/tree_menu.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "platform/folders.h"
#include "views/main/tip_popup.h"

#include <wx/graphics.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kImageSize = 16;
constexpr int kImageCount = 17;
// The longest the tree reads at a time before the window answers again.
constexpr std::chrono::milliseconds kTreeStep(20);

/// The control's item data: the model's id of the item.
class CTreeItemData final : public wxTreeItemData
{
public:
    explicit CTreeItemData(TreeItemId id) : m_id(id) {}
    TreeItemId id() const { return m_id; }

private:
    TreeItemId m_id;
};

// The open folder's flap, drawn over the folder's node picture.
void draw_open_flap(wxGraphicsContext& gc)
{
    gc.SetPen(wxPen(wxColour(150, 110, 20)));
    gc.SetBrush(wxBrush(wxColour(255, 228, 140)));
    wxGraphicsPath flap = gc.CreatePath();
    flap.MoveToPoint(3.5, 8.5);
    flap.AddLineToPoint(15.5, 8.5);
    flap.AddLineToPoint(13.5, 13.5);
    flap.AddLineToPoint(1.5, 13.5);
    flap.CloseSubpath();
    gc.DrawPath(flap);
}

// The tree's pictures by the model's numbers (tree_image): the program's node picture of a
// folder or a page, the placeholder's empty; an open folder shows its flap, active content a
// blue mark on the page, recorded entries add a line, the flag is red; what is marked for
// deployment carries a green tick.
wxBitmap tree_picture(int index, const std::function<wxBitmap(int)>& node_picture)
{
    wxImage image(kImageSize, kImageSize);
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), kImageSize * kImageSize, static_cast<unsigned char>(0));
    const bool folder = index == tree_image::kFolderClosed || index == tree_image::kFolderOpen ||
                        index == tree_image::kMarkedFolderClosed ||
                        index == tree_image::kMarkedFolderOpen;
    if (index != tree_image::kPlaceholder && node_picture)
    {
        const wxBitmap base =
            node_picture(folder ? element_type::kFolder : element_type::kHTMLPage);
        if (base.IsOk())
            image = base.ConvertToImage();
        if (!image.HasAlpha())
            image.InitAlpha();
    }
    {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (!gc)
            return wxBitmap(image);
        if (index == tree_image::kFolderOpen || index == tree_image::kMarkedFolderOpen)
            draw_open_flap(*gc);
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
                                wxTR_EDIT_LABELS | wxBORDER_NONE);
    make_pictures();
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
    m_ctrl->Bind(wxEVT_RIGHT_DOWN, &CWebTreeView::on_right_down, this);
    m_ctrl->Bind(wxEVT_MOTION, &CWebTreeView::on_motion, this);
    m_ctrl->Bind(wxEVT_KEY_DOWN, &CWebTreeView::on_key_down, this);
    m_ctrl->Bind(wxEVT_CONTEXT_MENU, &CWebTreeView::on_context_menu, this);
    m_ctrl->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CWebTreeView::on_begin_label_edit, this);
    m_ctrl->Bind(wxEVT_TREE_END_LABEL_EDIT, &CWebTreeView::on_end_label_edit, this);
    // The selection is the model's, drawn as highlighted items: the control's own stays unused.
    m_ctrl->Bind(wxEVT_TREE_SEL_CHANGING, [](wxTreeEvent& event) { event.Veto(); });
    // The control's own drag of one item is not used: the tree drags its whole selection.
    m_ctrl->Bind(wxEVT_TREE_BEGIN_DRAG, [](wxTreeEvent& event) { event.Veto(); });
    m_edit_timer = std::make_unique<wxTimer>(this);
    m_page_timer = std::make_unique<wxTimer>(this);
    m_hover_timer = std::make_unique<wxTimer>(this);
    Bind(wxEVT_TIMER, &CWebTreeView::on_hover_timer, this, m_hover_timer->GetId());
    m_ctrl->Bind(wxEVT_LEAVE_WINDOW,
                 [this](wxMouseEvent& event)
                 {
                     event.Skip();
                     m_hover_timer->Stop();
                 });
    Bind(wxEVT_TIMER, &CWebTreeView::on_edit_timer, this, m_edit_timer->GetId());
    Bind(wxEVT_TIMER, &CWebTreeView::on_page_timer, this, m_page_timer->GetId());
    CSiteDropHandlers handlers;
    handlers.drag_enter = [this](int x, int y, int) { return on_drag_enter(x, y); };
    handlers.drag_over = [this](int x, int y, int) { return on_drag_over(x, y); };
    handlers.drag_leave = [this] { on_drag_leave(); };
    handlers.drop = [this](const std::vector<std::string>& files, int x, int y, int effect)
    { return on_drop(files, x, y, effect) != 0; };
    m_drop_target = new CSiteDropTarget(std::move(handlers));
    m_ctrl->SetDropTarget(m_drop_target);
}

void CWebTreeView::make_pictures()
{
    auto images = std::make_unique<wxImageList>(kImageSize, kImageSize, true, kImageCount);
    for (int i = 0; i < kImageCount; ++i)
        images->Add(tree_picture(i, m_pictures));
    m_ctrl->SetImageList(images.get());
    m_images = std::move(images);
}

void CWebTreeView::set_picture_source(std::function<wxBitmap(int)> source)
{
    m_pictures = std::move(source);
    make_pictures();
    m_ctrl->Refresh();
}

CWebTreeView::~CWebTreeView()
{
    m_edit_timer->Stop();
    m_page_timer->Stop();
    m_hover_timer->Stop();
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

void CWebTreeView::set_message_hook(std::function<int(int, const std::string&, long)> message)
{
    m_message = std::move(message);
}

void CWebTreeView::set_drag_runner(std::function<int(const std::vector<std::string>&)> runner)
{
    m_drag_runner = std::move(runner);
}

void CWebTreeView::set_menu_runner(std::function<void(wxMenu&, const wxPoint&)> runner)
{
    m_menu_runner = std::move(runner);
}

void CWebTreeView::clear()
{
    m_expand_queue.clear();
    // The paths the undo entries and the clipboard hold belong to the reading that goes.
    m_undo.site_changed();
    m_clipboard.clear();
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
        // A new reading of the site (not one page read again): what was recorded before it can
        // no longer be undone.
        if (m_document.read_kind() != 2)
            m_undo.site_changed();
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
        else if (!refresh_tree() && m_source)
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

void CWebTreeView::merge_children(const wxTreeItemId& parent, TreeItemId id)
{
    // Only what came and went changes: the items that stayed keep their rows, open or not.
    const bool was_syncing = m_syncing;
    m_syncing = true;
    m_ctrl->Freeze();
    const std::vector<TreeItemId>& children = m_model.children(id);
    const std::unordered_set<TreeItemId> kept(children.begin(), children.end());
    std::vector<wxTreeItemId> gone;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_ctrl->GetFirstChild(parent, cookie); child.IsOk();
         child = m_ctrl->GetNextChild(parent, cookie))
        if (kept.count(model_id(child)) == 0)
            gone.push_back(child);
    for (const wxTreeItemId& child : gone)
    {
        forget_children(child);
        m_items.erase(model_id(child));
        m_ctrl->Delete(child);
    }
    // The model keeps the order of those that stayed, so each new one goes after the row
    // before it.
    wxTreeItemId previous;
    for (const TreeItemId child : children)
    {
        if (const wxTreeItemId shown = wx_item(child); shown.IsOk())
        {
            previous = shown;
            continue;
        }
        const CTreeItem* data = m_model.item(child);
        if (data == nullptr)
            continue;
        const wxTreeItemId item =
            previous.IsOk() ? m_ctrl->InsertItem(parent, previous, wx_text(data->label),
                                                 data->image, data->image, new CTreeItemData(child))
                            : m_ctrl->PrependItem(parent, wx_text(data->label), data->image,
                                                  data->image, new CTreeItemData(child));
        m_items[child] = item;
        show_item(item, *data);
        add_children(item, child);
        show_expansion(child);
        previous = item;
    }
    m_ctrl->Thaw();
    m_syncing = was_syncing;
    show_expansion(id);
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
    // The model keys a local site by its drive-form root; the user reads the folder's own path.
    const bool local_root =
        data.id == m_model.site_root() && m_source && !has_url_scheme(m_source->root_address());
    m_ctrl->SetItemText(
        item, wx_text(local_root ? " " + to_native_path(m_source->root_address()) : data.label));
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
    case TreeChange::Merged:
        if (const wxTreeItemId item = wx_item(id); item.IsOk())
            merge_children(item, id);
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
    stop_hover();
    m_press_point = event.GetPosition();
    m_drag_armed = false;
    m_popup_allowed = false;
    m_ctrl->SetFocus();
    if (!m_source)
        return;
    if (m_editing)
    {
        event.Skip();
        return;
    }
    int flags = 0;
    const wxTreeItemId item = m_ctrl->HitTest(event.GetPosition(), flags);
    const TreeItemId id = model_id(item);
    // A refresh in steps may not have read this item's folder again yet.
    if (id == kNoTreeItem || !m_model.make_current(id))
        return;
    if ((flags & wxTREE_HITTEST_ONITEMBUTTON) != 0)
    {
        m_model.toggle_folder(id);
        return;
    }
    const long long now = wxGetLocalTimeMillis().GetValue();
    const bool passed = now - m_last_click_ms > wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    const CFileTreeModel::CPress press = m_model.press(id, event.ControlDown(), event.ShiftDown(),
                                                       (flags & wxTREE_HITTEST_ONITEMLABEL) != 0,
                                                       passed, local_and_idle(), current_page());
    m_last_click_ms = now;
    m_drag_armed = press.drag_armed;
    if (press.start_edit_timer)
        m_edit_timer->StartOnce(750);
    if (press.show_page != kNoTreeItem)
        show_file(press.show_page);
}

void CWebTreeView::on_left_up(wxMouseEvent& event)
{
    event.Skip();
    if (!m_source || m_drag_flag)
        return;
    if (const TreeItemId file = m_model.release(current_page()); file != kNoTreeItem)
        show_file(file);
}

void CWebTreeView::on_left_double_click(wxMouseEvent& event)
{
    m_edit_timer->Stop();
    int flags = 0;
    const wxTreeItemId item = m_ctrl->HitTest(event.GetPosition(), flags);
    const CTreeItem* data = m_model.item(model_id(item));
    if (data == nullptr ||
        (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON)) == 0 ||
        data->is_placeholder())
        return;
    if (data->is_folder())
        m_model.toggle_folder(data->id);
    else
    {
        // A file opens in the editor: the main window's Launch Editor command.
        wxCommandEvent launch(wxEVT_MENU, wx_id_of(kCmdLaunchEditor));
        launch.SetEventObject(this);
        GetEventHandler()->ProcessEvent(launch);
    }
}

void CWebTreeView::on_right_down(wxMouseEvent& event)
{
    stop_hover();
    m_press_point = event.GetPosition();
    m_drag_armed = false;
    m_popup_allowed = false;
    if (!m_source || m_editing)
        return;
    int flags = 0;
    const TreeItemId id = model_id(m_ctrl->HitTest(event.GetPosition(), flags));
    const CTreeItem* data = m_model.make_current(id) ? m_model.item(id) : nullptr;
    if (data == nullptr || (flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON |
                                     wxTREE_HITTEST_ONITEMSTATEICON)) == 0)
        return;
    if (!data->selected)
    {
        m_model.deselect_all();
        m_model.select_item(id);
        show_file(id);
    }
    m_popup_allowed = true;
    data = m_model.item(id);
    m_drag_armed =
        data != nullptr && data->selected && !data->is_placeholder() && id != m_model.site_root();
    m_ctrl->SetFocus();
}

void CWebTreeView::on_motion(wxMouseEvent& event)
{
    event.Skip();
    if (m_editing || !m_source)
        return;
    if (!event.LeftIsDown() && !event.RightIsDown())
        return hover(event.GetPosition());
    const wxPoint at = event.GetPosition();
    if (std::abs(at.x - m_press_point.x) <= 8 && std::abs(at.y - m_press_point.y) <= 8)
        return;
    m_edit_timer->Stop();
    stop_hover();
    m_popup_allowed = false;
    if (m_drag_armed && !m_drag_flag && local_and_idle())
    {
        m_drag_armed = false;
        begin_drag(m_model.anchor(), event.RightIsDown());
    }
}

void CWebTreeView::on_key_down(wxKeyEvent& event)
{
    stop_hover();
    m_page_timer->Stop();
    if (!m_source || m_editing)
    {
        event.Skip();
        return;
    }
    const TreeItemId anchor = m_model.anchor();
    const CTreeItem* data = m_model.item(anchor);
    // The items in the order they are shown: the roots and the children of open folders.
    std::vector<TreeItemId> shown;
    std::vector<TreeItemId> pending(m_model.roots().rbegin(), m_model.roots().rend());
    while (!pending.empty())
    {
        const TreeItemId at = pending.back();
        pending.pop_back();
        shown.push_back(at);
        if (const CTreeItem* i = m_model.item(at); i != nullptr && i->expanded)
            pending.insert(pending.end(), i->children.rbegin(), i->children.rend());
    }
    if (shown.empty())
        return;
    const auto found = std::find(shown.begin(), shown.end(), anchor);
    const long here = found == shown.end() ? -1 : static_cast<long>(found - shown.begin());
    const long last = static_cast<long>(shown.size()) - 1;
    wxRect row;
    const long page =
        m_ctrl->GetBoundingRect(wx_item(shown.front()), row) && row.height > 0
            ? std::max(1L, static_cast<long>(m_ctrl->GetClientSize().y / row.height) - 1)
            : 10L;
    long to_index = here;
    switch (event.GetKeyCode())
    {
    case WXK_LEFT:
    case WXK_RIGHT:
        if (data != nullptr && data->is_folder() &&
            data->expanded == (event.GetKeyCode() == WXK_LEFT))
            m_model.toggle_folder(anchor);
        return;
    case WXK_DELETE:
        delete_selection(0, 0);
        return;
    case WXK_UP:
        to_index = here - 1;
        break;
    case WXK_DOWN:
        to_index = here + 1;
        break;
    case WXK_HOME:
        to_index = 0;
        break;
    case WXK_END:
        to_index = last;
        break;
    case WXK_PAGEUP:
        to_index = here - page;
        break;
    case WXK_PAGEDOWN:
        to_index = here < 0 ? page : here + page;
        break;
    default:
        event.Skip();
        return;
    }
    to_index = std::clamp(to_index, 0L, last);
    if (to_index == here)
        return;
    const TreeItemId to = shown[static_cast<std::size_t>(to_index)];
    const wxTreeItemId target = wx_item(to);

    if (to == kNoTreeItem)
        return;
    if (event.ShiftDown())
        m_model.shift_move_to(to);
    else
    {
        m_model.deselect_all();
        m_model.select_item(to);
    }
    if (target.IsOk())
        m_ctrl->EnsureVisible(target);
    // The page follows once the keys rest.
    m_page_timer->StartOnce(500);
}

void CWebTreeView::on_page_timer(wxTimerEvent&)
{
    const TreeItemId anchor = m_model.anchor();
    const CTreeItem* data = m_model.item(anchor);
    if (data != nullptr && data->is_file() && data->label != kNoFilesLabel &&
        m_model.item_path(anchor) != current_page())
        show_file(anchor);
    m_ctrl->SetFocus();
}

std::string CWebTreeView::hover_text(TreeItemId id) const
{
    const CTreeItem* data = m_model.item(id);
    const CSiteManager* manager = m_document.site_manager();
    if (data == nullptr || data->is_placeholder() || data->label == kNoFilesLabel ||
        manager == nullptr)
        return {};
    if (id == m_model.site_root())
        return has_url_scheme(root_address()) ? root_address() : to_native_path(root_address());
    if (data->parent == kNoTreeItem)
        return m_model.item_path(id);
    if (data->is_folder())
        return "Location: " + m_model.item_path(id);
    CElement element;
    CError status;
    std::string text;
    if (manager->element_of(m_model.item_path(id), element, status))
        page_summary_text(element, text);
    return text;
}

void CWebTreeView::stop_hover()
{
    m_hover_timer->Stop();
    m_hovered = kNoTreeItem;
    if (m_tips != nullptr)
    {
        m_tips->hide_tip();
        m_tips->hide_thumbnail();
    }
}

void CWebTreeView::hover(const wxPoint& at)
{
    if (m_tips == nullptr)
        return;
    int flags = 0;
    const TreeItemId id = model_id(m_ctrl->HitTest(at, flags));
    if (id != kNoTreeItem && id == m_hovered && m_tips->is_tip_shown())
        return;
    stop_hover();
    m_hover_point = at;
    const std::string text = hover_text(id);
    if (text.empty())
        return;
    m_hovered = id;
    m_tips->set_tip_text(text);
    m_tips->move_tip(wxRect(wxPoint(0, 0), m_tips->measure_tip_text(text)), false);
    if (m_tips->thumbnails_enabled())
    {
        const CTreeItem* data = m_model.item(id);
        m_tips->set_thumbnail_path(data != nullptr && data->is_file() ? m_model.item_full_path(id)
                                                                      : std::string());
    }
    m_hover_timer->StartOnce(1000);
}

void CWebTreeView::on_hover_timer(wxTimerEvent&)
{
    // Shown only when the mouse rested where the tip was prepared, below and right of it and
    // inside the tree's height.
    const wxPoint cursor = m_ctrl->ScreenToClient(wxGetMousePosition());
    wxWindow* owner = wxGetTopLevelParent(this);
    if (m_tips == nullptr || m_hovered == kNoTreeItem || owner == nullptr ||
        std::abs(cursor.x - m_hover_point.x) >= 6 || std::abs(cursor.y - m_hover_point.y) >= 6)
        return;
    const wxSize size = m_tips->measure_tip_text(m_tips->tip_text());
    wxPoint at = owner->ScreenToClient(m_ctrl->ClientToScreen(cursor + wxPoint(16, 20)));
    const int bottom =
        owner->ScreenToClient(m_ctrl->ClientToScreen(wxPoint(0, m_ctrl->GetClientSize().y))).y;
    if (at.y + size.y > bottom)
        at.y = bottom - size.y - 4;
    m_tips->set_tip_pos(at.x, at.y, size.x, size.y, true);
    m_tips->set_tip_shown(true);
    if (m_tips->thumbnails_enabled())
        m_tips->show_thumbnail();
}

void CWebTreeView::on_context_menu(wxContextMenuEvent& event)
{
    stop_hover();
    if (!m_popup_allowed || !m_source)
        return;
    m_popup_allowed = false;
    const CTreeItem* anchor = m_model.item(m_model.anchor());
    if (anchor == nullptr)
        return;
    wxMenu menu;
    append_menu_entries(menu,
                        tree_context_menu(anchor->is_folder(), m_document.is_local_site(),
                                          m_model.has_single_selection()),
                        nullptr, nullptr);
    wxPoint at = event.GetPosition();
    at = at == wxDefaultPosition ? m_press_point : m_ctrl->ScreenToClient(at);
    // The entries carry the main window's command ids: their events reach it from here.
    m_ctrl->PopupMenu(&menu, at);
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
    m_expand_queue.clear();
    if (expand == 0)
        return m_model.expand_all(false);
    // Every folder opens in steps between which the window goes on answering.
    m_expand_queue.assign(m_model.roots().begin(), m_model.roots().end());
    expand_step();
}

void CWebTreeView::expand_step()
{
    if (m_expand_queue.empty())
        return;
    m_ctrl->Freeze();
    const bool more = m_model.expand_some(m_expand_queue, kTreeStep);
    m_ctrl->Thaw();
    if (more)
        CallAfter([this] { expand_step(); });
}

bool CWebTreeView::refresh_tree()
{
    // A small site is read again at once; a large one goes on between events.
    const auto start = std::chrono::steady_clock::now();
    m_ctrl->Freeze();
    const bool selected = m_model.begin_refresh();
    m_model.refresh_some(std::chrono::duration_cast<std::chrono::microseconds>(
        kTreeStep - (std::chrono::steady_clock::now() - start)));
    m_ctrl->Thaw();
    refresh_step(false);
    return selected;
}

void CWebTreeView::refresh_step(bool read)
{
    if (!m_model.is_refreshing())
        return;
    if (read)
    {
        m_ctrl->Freeze();
        m_model.refresh_some(kTreeStep);
        m_ctrl->Thaw();
    }
    if (m_model.is_refreshing() && !m_refresh_scheduled)
    {
        m_refresh_scheduled = true;
        CallAfter(
            [this]
            {
                m_refresh_scheduled = false;
                refresh_step(true);
            });
    }
}

bool CWebTreeView::is_expanding() const
{
    return !m_expand_queue.empty();
}

bool CWebTreeView::has_items() const
{
    return m_model.has_items();
}
