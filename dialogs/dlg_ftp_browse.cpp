// dlg_ftp_browse.cpp: the FTP Browse For Folder dialog.
#include "dialogs/dlg_ftp_browse.h"

#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/settings_controls.h"
#include "document/help_pages.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace
{
// Shows the folders of an FTP server as a tree and turns the selected row into a path in m_target.
// start checks the options and sets a short timer; when it fires, connect_now logs in, or just
// moves to another folder, and rebuilds the tree. A folder is listed when it is first expanded:
// until then its one child is a placeholder row, which read_folder looks for and replaces. Home
// and ".." set m_target and m_navigate and go through the same timer. All server calls use m_ftp,
// which is either the caller's access or the dialog's own.
constexpr int kFolderFlag = 1;
constexpr int kLeafFlag = 2;
// The values are indexes into the image list, so their order must match the order of the Add calls
// in the constructor.
enum Image
{
    kEmpty = 0,
    kClosed = 1,
    kOpen = 2,
    kGlobe = 3,
};

// Tells folders from other rows when OK is pressed. The tree owns the object and deletes it with
// its item.
class CItemFlags final : public wxTreeItemData
{
public:
    explicit CItemFlags(int flags) : m_flags(flags) {}
    int flags() const { return m_flags; }

private:
    int m_flags;
};

// The dialog's own connection.
class CVFileAccess final : public CFtpBrowseAccess
{
public:
    std::string connect_home(const std::string& host, CError& err, const std::string& user_name,
                             const std::string& password) override
    {
        return m_file.connect_ftp_home(host, err, user_name, password);
    }
    bool set_directory(const std::string& folder) override
    {
        return m_file.set_ftp_directory(folder);
    }
    bool list_directory(const std::string& folder, std::vector<CVFile::CFtpListEntry>& list,
                        CError& err) override
    {
        return m_file.list_ftp_directory(folder, list, err);
    }
    void close() override { m_file.close_connection(); }

private:
    // One object serves all the calls, so listing and changing folders go through the same CVFile
    // that logged in.
    CVFile m_file;
};

// The text of an item up to its first " -> ": a link folder counts by its own name.
std::string own_name(const std::string& text)
{
    const std::size_t arrow = text.find(" -> ");
    // "www -> /data/www" gives "www", and a text without the arrow comes back whole.
    return arrow == std::string::npos ? text : text.substr(0, arrow);
}
} // namespace

CDlgFtpBrowse::CDlgFtpBrowse(wxWindow* parent, Options options)
    : wxDialog(parent, 151, "FTP Browse For Folder", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_options(std::move(options)), m_target(m_options.target)
{
    if (m_options.access == nullptr)
        m_own_access = std::make_unique<CVFileAccess>();
    // m_ftp is a plain pointer for both cases; only an access made here is owned, through
    // m_own_access.
    m_ftp = m_options.access != nullptr ? m_options.access : m_own_access.get();
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_prompt = new wxStaticText(this, wxID_ANY, "Select the root directory of your Web site.");
    top->Add(m_prompt, 0, wxALL, 8);
    m_tree = new wxTreeCtrl(this, 1298, wxDefaultPosition, FromDIP(wxSize(360, 280)),
                            wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE);
    auto* images = new wxImageList(16, 16, true, 4);
    wxBitmap empty(16, 16);
    {
        // A new wxImage is black all over, so making black the mask colour leaves a fully
        // transparent picture for rows without an icon.
        wxImage blank(16, 16);
        blank.SetMaskColour(0, 0, 0);
        empty = wxBitmap(blank);
    }
    images->Add(empty);
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(16, 16)));
    images->Add(wxArtProvider::GetBitmap(wxART_FOLDER_OPEN, wxART_OTHER, wxSize(16, 16)));
    images->Add(wxArtProvider::GetBitmap(wxART_NORMAL_FILE, wxART_OTHER, wxSize(16, 16)));
    // AssignImageList hands the list to the tree, which deletes it; SetImageList would leave that
    // to the dialog.
    m_tree->AssignImageList(images);
    // The rows are read while the expansion is still under way, so the folder opens with its real
    // content. Collapsing keeps them, and a second expansion finds no placeholder to replace.
    m_tree->Bind(wxEVT_TREE_ITEM_EXPANDING,
                 [this](wxTreeEvent& event)
                 {
                     m_tree->SetItemImage(event.GetItem(), kOpen);
                     read_folder(event.GetItem());
                 });
    m_tree->Bind(wxEVT_TREE_ITEM_COLLAPSED,
                 [this](wxTreeEvent& event) { m_tree->SetItemImage(event.GetItem(), kClosed); });
    m_tree->Bind(wxEVT_TREE_ITEM_ACTIVATED,
                 [this](wxTreeEvent& event)
                 {
                     // The ".." row has to be tested first: it has no children and would otherwise
                     // be taken as a choice and close the dialog. Folders with children go on to
                     // the tree's own handling.
                     if (m_up.IsOk() && event.GetItem() == m_up)
                         go_up();
                     else if (m_tree->GetItemParent(event.GetItem()).IsOk() &&
                              !m_tree->ItemHasChildren(event.GetItem()))
                         press_ok();
                     else
                         event.Skip();
                 });
    m_tree->Bind(wxEVT_TREE_KEY_DOWN,
                 [this](wxTreeEvent& event)
                 {
                     // The ".." row cannot expand, so the Right key, which opens a folder
                     // elsewhere in the tree, goes up instead.
                     if (event.GetKeyCode() == WXK_RIGHT && m_up.IsOk() &&
                         m_tree->GetSelection() == m_up)
                         go_up();
                     else
                         event.Skip();
                 });
    top->Add(m_tree, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_home_button = new wxButton(this, 1300, "H&ome");
    m_home_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_home(); });
    m_home_button->Disable();
    row->Add(m_home_button, 0, wxRIGHT, 16);
    row->AddStretchSpacer();
    row->Add(ok_cancel_row(
                 this, [this] { press_ok(); }, kHelpContextDialogBase + 151),
             0);
    top->Add(row, 0, wxALL | wxEXPAND, 8);
    SetSizerAndFit(top);
    m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { on_timer(); });
}

// The timer is stopped first so that no login can start while the dialog goes away. The connection
// is closed for a caller's access too.
CDlgFtpBrowse::~CDlgFtpBrowse()
{
    m_timer.Stop();
    m_ftp->close();
}

int CDlgFtpBrowse::DoModal()
{
    if (!start())
        return wxID_CANCEL;
    return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

// False means that the server or the user name is empty and the user has been told; DoModal then
// returns without showing the window. An empty password is let through to the login.
bool CDlgFtpBrowse::start()
{
    if (!m_options.label_text.empty())
        m_prompt->SetLabel(wx_text(m_options.label_text));
    if (m_options.server.empty())
    {
        show_prompt(this, PromptKind::Error, 8016, load_string(8016));
        return false;
    }
    if (m_options.username.empty())
    {
        show_prompt(this, PromptKind::Error, 8015, load_string(8015));
        return false;
    }
    // A single root row with a text stands in the tree until connect_now replaces it.
    m_tree->DeleteAllItems();
    m_tree->AddRoot(wx_text(load_string(8017)), kClosed);
    // The login waits until the dialog has been drawn.
    schedule();
    return true;
}

// Rebuilding is put off even when already connected: go_up is called from the tree's own event
// handlers, and deleting all items there would remove the row whose event is still being handled.
void CDlgFtpBrowse::schedule()
{
    m_timer.StartOnce(100);
}

void CDlgFtpBrowse::on_timer()
{
    connect_now();
}

// m_closed records the end even when no modal loop is running.
void CDlgFtpBrowse::close_cancelled()
{
    m_closed = true;
    if (IsModal())
        EndModal(wxID_CANCEL);
}

// Builds the tree for one folder, after a login or, with m_navigate set, over the connection
// already open. Stopping the timer keeps a direct call from being followed by a second run.
bool CDlgFtpBrowse::connect_now()
{
    m_timer.Stop();
    wxBusyCursor busy;
    std::string shown;
    if (m_navigate)
    {
        m_navigate = false;
        shown = m_target;
    }
    else
    {
        std::string host = m_options.server;
        // The prefix is dropped in upper or lower case, then everything from the first slash on,
        // so "myhost/pub" connects to "myhost".
        if (starts_with_no_case(host, "ftp://"))
            host.erase(0, 6);
        if (const std::size_t slash = host.find('/'); slash != std::string::npos)
            host.resize(slash);
        CError err;
        const std::string home =
            m_ftp->connect_home(host, err, m_options.username, m_options.password);
        // A login without an error but with no home folder counts as failed too; it is passed on
        // as code 0 and gets the general message.
        if (err.failed() || home.empty())
        {
            show_connect_error(err.failed() ? err.get_code() : 0);
            close_cancelled();
            return false;
        }
        // Home stays the folder of the first login, however the user moves about afterwards.
        if (m_home.empty())
            m_home = home;
        shown = home;
        // The tree starts at the start folder itself when the server accepts it.
        if (m_target.size() > 1 && m_ftp->set_directory(m_target))
            shown = m_target;
    }
    m_home_button->Enable(m_home != shown);
    m_tree->DeleteAllItems();
    // The old ".." row has just been deleted with the tree, so its id must not be compared with
    // new rows. read_folder sets it again.
    m_up = wxTreeItemId();
    // The root row carries the whole path, not just a name, because item_path and go_up read it
    // back from there.
    const wxTreeItemId root =
        m_tree->AddRoot(wx_text(shown), kClosed, kClosed, new CItemFlags(kFolderFlag));
    // The placeholder gives the root a child, so that it can be expanded, and marks it as not yet
    // read.
    m_tree->AppendItem(root, wx_text(load_string(8019)), kEmpty, kEmpty, new CItemFlags(kLeafFlag));
    // With the root selected, OK pressed at once takes the folder shown.
    m_tree->SelectItem(root);
    expand(root);
    m_tree->SetFocus();
    return true;
}

void CDlgFtpBrowse::expand(wxTreeItemId item)
{
    if (m_tree->IsExpanded(item))
        return;
    m_tree->Expand(item);
    // Without a display the tree may not report the expansion: read the folder all the same.
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = m_tree->GetFirstChild(item, cookie);
    if (first.IsOk() && utf8_text(m_tree->GetItemText(first)) == load_string(8019))
        read_folder(item);
}

// Does nothing unless the first child is the placeholder, so it may be called both from the
// expanding event and from expand without listing a folder twice once its rows are in.
void CDlgFtpBrowse::read_folder(wxTreeItemId item)
{
    wxBusyCursor busy;
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = m_tree->GetFirstChild(item, cookie);
    const std::string placeholder = load_string(8019);
    if (!first.IsOk() || utf8_text(m_tree->GetItemText(first)) != placeholder)
        return;
    m_tree->Delete(first);
    // A waiting text takes the placeholder's place during the listing.
    const wxTreeItemId notice = m_tree->AppendItem(item, wx_text(load_string(8018)), kGlobe, kGlobe,
                                                   new CItemFlags(kLeafFlag));
    // The listing blocks the event loop, so the waiting text has to be painted now or it would not
    // be seen.
    m_tree->Update();
    const std::string path = item_path(item);
    std::vector<CVFile::CFtpListEntry> listing;
    CError err;
    if (!m_ftp->list_directory(path, listing, err))
    {
        show_prompt(this, PromptKind::Error, 8025, format_string(8025, {m_options.product_name}));
        // A failed listing is treated as an empty one, so entries that came in before the error
        // are not shown as if they were complete.
        listing.clear();
    }
    m_tree->Freeze();
    m_tree->Delete(notice);
    // Only the root gets a ".." row, and not at "/", which has nothing above it. Folders further
    // down have their parent in the tree already.
    if (item == m_tree->GetRootItem())
    {
        m_up = wxTreeItemId();
        if (path != "/")
            m_up = m_tree->AppendItem(item, "..", kClosed, kClosed, new CItemFlags(kFolderFlag));
    }
    for (const CVFile::CFtpListEntry& entry : listing)
    {
        if (entry.folder != 0)
        {
            const wxTreeItemId folder = m_tree->AppendItem(item, wx_text(entry.name), kClosed,
                                                           kClosed, new CItemFlags(kFolderFlag));
            // Each subfolder gets a placeholder of its own, which makes it expandable without
            // asking the server about it yet.
            m_tree->AppendItem(folder, wx_text(placeholder), kEmpty, kEmpty,
                               new CItemFlags(kLeafFlag));
        }
        else
            m_tree->AppendItem(item, wx_text(entry.name), kGlobe, kGlobe,
                               new CItemFlags(kLeafFlag));
    }
    // A folder without entries gets the placeholder back. A subfolder is therefore listed again
    // when it is next expanded, which also gives a failed listing another try.
    if (listing.empty())
        m_tree->AppendItem(item, wx_text(placeholder), kEmpty, kEmpty, new CItemFlags(kLeafFlag));
    m_tree->Thaw();
}

// Climbs from the item to the root, putting each name in front, then joins them from the top. With
// root "/home/web", a row "img -> /data/img" and "old" below it, the parts are "/home/web", "img"
// and "old", so the path follows the link's name and not its target.
std::string CDlgFtpBrowse::item_path(wxTreeItemId item) const
{
    std::vector<std::string> parts;
    for (wxTreeItemId at = item; at.IsOk(); at = m_tree->GetItemParent(at))
        parts.insert(parts.begin(), own_name(utf8_text(m_tree->GetItemText(at))));
    std::string path;
    for (const std::string& part : parts)
    {
        if (path.empty())
        {
            path = part;
            continue;
        }
        std::string joined;
        join_path(path, part, joined);
        path = joined;
    }
    return path;
}

// An invalid parent gives the root, whatever the name. Otherwise the full row text is compared,
// link arrow included, and the first match wins; an invalid id means none.
wxTreeItemId CDlgFtpBrowse::find_child(wxTreeItemId parent, const std::string& name) const
{
    if (!parent.IsOk())
        return m_tree->GetRootItem();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(parent, cookie); child.IsOk();
         child = m_tree->GetNextChild(parent, cookie))
        if (utf8_text(m_tree->GetItemText(child)) == name)
            return child;
    return {};
}

void CDlgFtpBrowse::select(wxTreeItemId item)
{
    m_tree->SelectItem(item);
}

bool CDlgFtpBrowse::home_enabled() const
{
    return m_home_button->IsEnabled();
}

// The folder came from the server at login, so it is not tried with set_directory first, as go_up
// does with a parent.
void CDlgFtpBrowse::press_home()
{
    m_target = m_home;
    m_navigate = true;
    schedule();
}

void CDlgFtpBrowse::go_up()
{
    const std::string root = utf8_text(m_tree->GetItemText(m_tree->GetRootItem()));
    const std::size_t slash = root.rfind('/');
    // "/home/web" gives "/home", while "/home" gives an empty text and so becomes "/", as does a
    // root without a slash.
    std::string parent = slash == std::string::npos ? std::string() : root.substr(0, slash);
    if (parent.empty())
        parent = "/";
    // The server is asked before anything changes, so after a refusal the tree and m_target stay
    // as they were.
    if (!m_ftp->set_directory(parent))
    {
        show_prompt(this, PromptKind::Warning, 8030, format_string(8030, {parent}));
        return;
    }
    m_target = parent;
    m_navigate = true;
    schedule();
}

// Fails only when no row is selected. Outside a modal loop it still sets m_target and returns
// true.
bool CDlgFtpBrowse::press_ok()
{
    const wxTreeItemId item = m_tree->GetSelection();
    if (!item.IsOk())
        return false;
    m_target = item_path(item);
    const auto* flags = dynamic_cast<const CItemFlags*>(m_tree->GetItemData(item));
    if (flags != nullptr && (flags->flags() & kFolderFlag) != 0)
    {
        // A folder is given back with a closing slash: "/pub" becomes "/pub/", and "/" stays as it
        // is.
        if (m_target.empty() || m_target.back() != '/')
            m_target += '/';
    }
    else if (!m_options.allow_file)
    {
        // Where files are not allowed, choosing one means the folder it lies in, so just the
        // folder part of the path is kept.
        std::string folder;
        std::string file;
        split_url(m_target, folder, file);
        m_target = folder;
    }
    if (IsModal())
        EndModal(wxID_OK);
    return true;
}

// Picks the message by the error code of the login: 41 and 43 name the server, 44 and 45 the user
// name, and 49 has a fixed text.
void CDlgFtpBrowse::show_connect_error(int code)
{
    const std::string& product = m_options.product_name;
    switch (code)
    {
    case 41:
        show_prompt(this, PromptKind::Error, 8020,
                    format_string(8020, {product, m_options.server}));
        break;
    case 43:
        show_prompt(this, PromptKind::Error, 8021,
                    format_string(8021, {product, m_options.server}));
        break;
    case 44:
        show_prompt(this, PromptKind::Error, 8022,
                    format_string(8022, {product, m_options.username}));
        break;
    case 45:
        show_prompt(this, PromptKind::Error, 8023,
                    format_string(8023, {product, m_options.username}));
        break;
    case 49:
        show_prompt(this, PromptKind::Error, 8028, load_string(8028));
        break;
    // Takes all other codes, including the 0 that connect_now passes when the login gave no home
    // folder.
    default:
        show_prompt(this, PromptKind::Error, 8024, format_string(8024, {product}));
        break;
    }
}
