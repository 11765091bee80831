// list_fill_thread.h: the List View's fill worker. It collects the elements of a list kind and
// builds their rows on its own thread, in batches of at most 25, and posts the main view a
// progress message after each batch. No wx: it reaches the user-interface thread only by
// posted window messages, and the list control takes the built rows there.
#pragma once

#include "document/list_kinds.h"
#include "document/list_rows.h"

#include "platform/adaptive_mutex.h"
#include "platform/window_messages.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

/// The fill message to the main view: wParam bit 0 is 0 while more is to come, 1 once the fill is
/// complete, the bits above it the fill's number (set_fill_id), so a late message of a replaced
/// fill is known; lParam the number of rows so far.
constexpr UINT kMsgListFill = WM_USER;
/// Item data above this marks a folder's default page (the HTML export links its folder).
constexpr std::uint64_t kDefaultPageItemData = 1000000000;

/// One row as the list holds it: texts only, so a row never points into the graph.
struct CListItem
{
    std::string text; // column 0: the path, or a Tessal row's text
    int image = 0;
    /// The row's index when it was added, plus kDefaultPageItemData for a default page.
    std::uint64_t item_data = 0;
    /// The texts of columns 1 to 28, each ended by a NUL: one allocation per row.
    std::string cells;

    /// The text of a logical column (0 the path).
    std::string_view cell(int column) const;
    void set_cells(const ListRowCells& texts);
    void set_cell(int column, std::string_view value);
};

class CListFillThread
{
public:
    /// States of the worker.
    static constexpr int kIdle = 0;
    static constexpr int kFilling = 1;
    static constexpr int kPaused = 2;
    static constexpr int kPauseRequested = 3;
    static constexpr int kStopRequested = 4;
    static constexpr int kFinished = 5;

    /// Starts the thread at once; it waits for request_fill.
    CListFillThread();
    /// Stops and joins the thread.
    ~CListFillThread();
    CListFillThread(const CListFillThread&) = delete;
    CListFillThread& operator=(const CListFillThread&) = delete;

    /// What to fill, set before request_fill: the kind and the open site, whose elements the
    /// worker collects itself first (so the user-interface thread does no per-node work), the
    /// row context (which columns the kind shows) and the main view's window.
    void set_source(int kind, CListSource source, CListRowContext context, HWND view_window);
    /// The number the fill's messages carry above their code bit.
    void set_fill_id(std::uint32_t id) { m_fill_id = id; }
    /// The row mode; the position goes to the head of the path list (kRowsPaths) or node list.
    void set_flags(int flags);
    /// Idle or paused becomes filling.
    void request_fill();
    /// True while the worker is neither idle nor finished.
    bool is_busy() const;
    /// Asks the worker to stop and waits until it has finished. The rows built so far stay
    /// for take_rows.
    void stop_and_wait();
    /// Stops the worker when it runs; the owner calls it before deleting the worker.
    void close();
    int state() const { return m_state.load(); }
    /// Rows added so far.
    int row_count() const { return m_row_count.load(); }
    /// The rows built since the last call, in order (user-interface thread).
    std::vector<CListItem> take_rows();

    /// The file-name text of a path (list_display_name).
    static std::string display_name(std::string_view path) { return list_display_name(path); }

private:
    void thread_proc();
    bool collect_if_asked();
    /// One node's rows; false when the node list is used up (or an error ends the fill).
    bool add_next_row();
    bool add_next_path_row();
    void add_global_tessal_rows();
    void add_row(CListItem item);
    void add_built_rows(std::vector<CListRow>& rows, std::uint64_t item_data);
    void report_progress(int code);
    /// The graph's main lock, held while a node's fields are read (none without a site).
    std::unique_lock<CAdaptiveRecursiveMutex> lock_graph() const;
    bool is_filling() const { return m_state.load() == kFilling; }
    bool shown(int column) const { return !m_context.shown || m_context.shown(column); }

    std::atomic<int> m_state{kIdle};
    mutable std::mutex m_lock; // the state's test-and-set by other threads, the lists' freeing
    std::condition_variable m_wake;
    std::atomic<int> m_row_count{0};
    int m_posted_count = -1;
    int m_flags = 0;
    int m_kind = -1;
    bool m_collect = false;
    CListSource m_source;
    CListRowContext m_context;
    HWND m_view_window = 0;
    std::uint32_t m_fill_id = 0;
    NodeList m_nodes;
    std::vector<std::string> m_paths;
    std::size_t m_position = 0;
    std::unordered_set<std::string> m_seen_pages; // kinds 4 and 15: pages listed already

    std::mutex m_rows_lock; // the rows built and not yet taken
    std::vector<CListItem> m_pending;

    std::thread m_thread; // last: it starts once every other member is built
};
