// dlg_file_properties.h: the "Properties" sheet of one file, page or folder of the open site:
// the General page (type, place, size, times, attributes; a folder's totals counted in the
// background) and, for everything but folders, the HTML page (author, generator, link counts,
// META data).
#pragma once

#include "core/element.h"
#include "engine/bus/events.h"

#include <wx/panel.h>
#include <wx/propdlg.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CWxMessageAdapter;
class wxCheckBox;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

/// What the pages ask of the open site. Paths are the element's paths.
class CFilePropertiesSource
{
public:
    virtual ~CFilePropertiesSource() = default;
    virtual std::string type_text_of(int type) const = 0;
    /// The HTTP status of the node, 0 when it has none; then the failure kind (1 timed out,
    /// 2 no connection, 3 data read timed out, other none).
    virtual int status_code_of(const std::string& url) const = 0;
    virtual int failure_kind_of(const std::string& url) const = 0;
    virtual std::vector<std::string> redirected_locations(const std::string& url) const = 0;
    virtual bool is_local_site() const = 0;
    virtual std::string root_url() const = 0;
    virtual std::string default_page() const = 0;
    /// The deployment tree's values; a size of 0 for an unknown file.
    virtual bool file_known(const std::string& path) const = 0;
    virtual std::uint64_t file_size_of(const std::string& path) const = 0;
    virtual std::int64_t file_create_time_of(const std::string& path) const = 0;
    virtual std::int64_t file_time_of(const std::string& path) const = 0;
    virtual std::int32_t file_attributes_of(const std::string& path) const = 0;
    virtual std::uint64_t total_page_size_of(const std::string& url) const = 0;
    virtual int inbound_link_count(const std::string& url) const = 0;
    virtual int outbound_link_count(const std::string& url) const = 0;
    virtual int external_link_count(const std::string& url) const = 0;
    /// The file-system path of the element (a native path).
    virtual std::string native_path_of(const CElement& element) const = 0;
    /// Counts the folder's files on the calling (worker) thread, publishing kEventFolderTotals
    /// with the totals so far after each sub-folder and at the end (CSiteManager::count_directory).
    virtual void count_folder(const std::string& path) = 0;
    /// The deployment tree takes the entry again from the file system.
    virtual void refresh_entry(const CElement& element) = 0;
};

/// One folder total on a worker thread. The worker only counts; the totals reach the page as
/// posted bus messages, so no window is touched from the worker.
class CBackgroundTask
{
public:
    enum State : int
    {
        kIdle = 0,
        kRunning = 1,
        kStopRequested = 4,
        kFinished = 5,
    };
    CBackgroundTask() = default;
    ~CBackgroundTask();
    CBackgroundTask(const CBackgroundTask&) = delete;
    CBackgroundTask& operator=(const CBackgroundTask&) = delete;

    void set_source(CFilePropertiesSource* source) { m_source = source; }
    void set_path(std::string path) { m_path = std::move(path); }
    /// Starts the count when idle or finished.
    void start();
    /// Asks the worker to stop and waits for it while the user interface keeps running; the
    /// count itself runs to its end.
    void stop_and_wait();
    int state() const { return m_state.load(); }

private:
    CFilePropertiesSource* m_source = nullptr;
    std::string m_path;
    std::atomic<int> m_state{kIdle};
    std::mutex m_lock;
    std::thread m_thread;
};

class CDlgPropGeneral final : public wxPanel
{
public:
    CDlgPropGeneral(wxWindow* parent, const CElement& element, CFilePropertiesSource& source);
    ~CDlgPropGeneral() override;

    /// Sets the attributes on disk as the boxes say and refreshes the tree's entry.
    bool apply_settings();
    /// A click on the read-only box (the other attribute boxes cannot change here).
    void click_read_only();
    bool is_modified() const { return m_modified; }
    /// A totals message of the bus (kMsgDlgFolderTotals): the size and "Contains" texts.
    void show_totals(const CFolderTotals& totals);

    std::string text_of(int id) const;
    wxCheckBox* read_only_box() const { return m_read_only; }
    wxCheckBox* archive_box() const { return m_archive; }
    wxCheckBox* hidden_box() const { return m_hidden; }
    wxCheckBox* system_box() const { return m_system; }
    CBackgroundTask& task() { return m_task; }
    std::function<void()> on_modified;

private:
    void set_text(int id, const std::string& text);

    CElement m_element;
    CFilePropertiesSource& m_source;
    std::unique_ptr<CWxMessageAdapter> m_adapter; // receives the totals; goes before the task
    CBackgroundTask m_task;
    bool m_modified = false;
    int m_read_only_value = 0;
    wxCheckBox* m_read_only = nullptr;
    wxCheckBox* m_archive = nullptr;
    wxCheckBox* m_hidden = nullptr;
    wxCheckBox* m_system = nullptr;
    wxTextCtrl* m_redirects = nullptr;
};

class CDlgPropHtml final : public wxPanel
{
public:
    CDlgPropHtml(wxWindow* parent, const CElement& element, CFilePropertiesSource& source);
    std::string text_of(int id) const;
    wxListBox* meta_list() const { return m_meta; }

private:
    wxListBox* m_meta = nullptr;
};

/// The sheet: caption "Properties", the General page and, unless the element is a folder, the
/// HTML page; Apply and OK set the attributes the General page changed.
class CDlgFileProperties final : public wxPropertySheetDialog
{
public:
    CDlgFileProperties(wxWindow* parent, const CElement& element, CFilePropertiesSource& source);
    int DoModal();
    bool press_apply();
    CDlgPropGeneral* general() const { return m_general; }
    CDlgPropHtml* html() const { return m_html; }

private:
    CDlgPropGeneral* m_general = nullptr;
    CDlgPropHtml* m_html = nullptr;
};
