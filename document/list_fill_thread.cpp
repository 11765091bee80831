// list_fill_thread.cpp: the fill worker's state protocol, batches and row builders.
#include "document/list_fill_thread.h"

#include "core/element.h"
#include "core/filter.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "platform/string_table.h"
#include "reports/report_sections.h"

#include <chrono>

namespace
{
// Used twice: as the number of nodes or paths per round of the worker's loop, and as the row
// interval at which add_row reports.
constexpr int kBatchSize = 25;
} // namespace

// Skips one NUL for each column before the wanted one, so column 3 starts after the second NUL.
// The view points into this item and lasts only until its texts change. A row whose cells were
// never set gives empty text.
std::string_view CListItem::cell(int column) const
{
    if (column == 0)
        return text;
    std::size_t start = 0;
    for (int c = 1; c < column; ++c)
    {
        const std::size_t end = cells.find('\0', start);
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
    const std::size_t end = cells.find('\0', start);
    if (end == std::string::npos)
        return {};
    return std::string_view(cells).substr(start, end - start);
}

void CListItem::set_cells(const ListRowCells& texts)
{
    std::size_t size = 0;
    // The extra one is the column's closing NUL. Empty columns have one as well, which keeps
    // cell's counting right.
    for (int c = 1; c < kListColumnCount; ++c)
        size += texts[static_cast<std::size_t>(c)].size() + 1;
    cells.clear();
    cells.reserve(size);
    for (int c = 1; c < kListColumnCount; ++c)
    {
        cells += texts[static_cast<std::size_t>(c)];
        cells += '\0';
    }
}

void CListItem::set_cell(int column, std::string_view value)
{
    if (column == 0)
    {
        text = value;
        return;
    }
    // A value of another length moves all texts behind it, so the whole string is taken apart and
    // built again.
    ListRowCells texts;
    for (int c = 1; c < kListColumnCount; ++c)
        texts[static_cast<std::size_t>(c)] = cell(c);
    texts[static_cast<std::size_t>(column)] = value;
    set_cells(texts);
}

CListFillThread::CListFillThread() : m_thread([this] { thread_proc(); }) {}

CListFillThread::~CListFillThread()
{
    // The thread must be joined before the members go: it uses them, and destroying a joinable
    // std::thread ends the program.
    close();
}

void CListFillThread::set_source(int kind, CListSource source, CListRowContext context,
                                 HWND view_window)
{
    std::lock_guard guard(m_lock);
    m_kind = kind;
    m_source = std::move(source);
    m_context = std::move(context);
    m_view_window = view_window;
    // Makes the worker gather its lists once, before its first batch; collect_if_asked clears it.
    m_collect = true;
}

void CListFillThread::set_flags(int flags)
{
    std::lock_guard guard(m_lock);
    m_flags = flags;
    m_position = 0;
}

void CListFillThread::request_fill()
{
    {
        std::lock_guard guard(m_lock);
        // A stopped or finished worker cannot be started again. The state changes under the lock
        // the worker waits with, so the wake-up cannot fall between its test and its sleep.
        const int state = m_state.load();
        if (state == kIdle || state == kPaused)
            m_state.store(kFilling);
    }
    m_wake.notify_all();
}

bool CListFillThread::is_busy() const
{
    std::lock_guard guard(m_lock);
    const int state = m_state.load();
    return state != kIdle && state != kFinished;
}

void CListFillThread::stop_and_wait()
{
    {
        std::lock_guard guard(m_lock);
        // A finished worker keeps its state; setting a stop again would leave is_busy true with no
        // thread to end it.
        if (m_state.load() != kFinished)
            m_state.store(kStopRequested);
    }
    m_wake.notify_all();
    // The worker only posts to windows and never waits for the user-interface thread, so a
    // plain join cannot deadlock and needs no message pump.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CListFillThread::close()
{
    stop_and_wait();
}

std::vector<CListItem> CListFillThread::take_rows()
{
    std::lock_guard guard(m_rows_lock);
    // The swap empties the pending list and keeps the lock short, so the worker is hardly held up.
    std::vector<CListItem> rows;
    rows.swap(m_pending);
    return rows;
}

void CListFillThread::thread_proc()
{
    m_row_count.store(0);
    try
    {
        while (true)
        {
            int state = m_state.load();
            if (state == kStopRequested || state == kFinished)
                break;
            // An exchange rather than a plain store, so a stop that arrives just now is not
            // overwritten by the pause. On success the local copy still says pause requested,
            // which leads into the wait below.
            if (state == kPauseRequested)
                m_state.compare_exchange_strong(state, kPaused);
            if (state == kIdle || state == kPaused || state == kPauseRequested)
            {
                std::unique_lock guard(m_lock);
                // The 50 ms limit makes the loop read the state again even without a notification.
                m_wake.wait_for(guard, std::chrono::milliseconds(50),
                                [this]
                                {
                                    const int now = m_state.load();
                                    return now != kIdle && now != kPaused;
                                });
                continue;
            }
            // False means a stop or pause came in during the gathering; the top of the loop then
            // acts on the new state.
            if (!collect_if_asked())
                continue;
            bool ended = false;
            const bool paths = (m_flags & kRowsPaths) != 0;
            // Counts nodes or paths, not rows: one node may add many rows or none. The state is
            // tested before each, so a stop waits for one step at most.
            for (int call = 0; call < kBatchSize && is_filling(); ++call)
            {
                if (!(paths ? add_next_path_row() : add_next_row()))
                {
                    ended = true;
                    break;
                }
            }
            // True only when the Tessal flag is set without the failed-only flag. The site-wide
            // rows then follow those of the last node.
            const bool tessal_rows = (m_flags & (kRowsTessals | kRowsFailedOnly)) == kRowsTessals;
            if (ended && tessal_rows && is_filling())
                add_global_tessal_rows();
            if (ended)
            {
                // Only a worker that is still filling moves on to its stop here, so a request made
                // meanwhile by another thread is kept.
                int filling = kFilling;
                m_state.compare_exchange_strong(filling, kStopRequested);
            }
            report_progress(ended ? 1 : 0);
        }
    }
    catch (const std::exception&)
    {
        // A failed allocation ends the fill like a stop; the rows built so far stay.
    }
    // A stopped fill still reports the rows it kept.
    report_progress(0);
    {
        std::lock_guard guard(m_lock);
        // Swapping with an empty temporary releases the memory, where clear would keep a vector's
        // capacity.
        NodeList().swap(m_nodes);
        std::vector<std::string>().swap(m_paths);
    }
    m_state.store(kFinished);
}

bool CListFillThread::collect_if_asked()
{
    int kind = -1;
    CListSource source;
    {
        // The request is copied under the lock and the elements are gathered without it, so other
        // threads can still ask for a stop during a long collection.
        std::lock_guard guard(m_lock);
        if (!m_collect)
            return true;
        m_collect = false;
        kind = m_kind;
        source = m_source;
    }
    NodeList nodes;
    std::vector<std::string> paths;
    collect_list_elements(kind, source, nodes, paths);
    std::lock_guard guard(m_lock);
    m_nodes = std::move(nodes);
    m_paths = std::move(paths);
    m_position = 0;
    // The lists stay in place even when this is false, so a paused fill later goes on from them
    // without gathering again.
    return is_filling();
}

std::unique_lock<CAdaptiveRecursiveMutex> CListFillThread::lock_graph() const
{
    // An empty lock owns nothing, so callers can hold the result in the same way with or without a
    // site.
    if (m_context.manager == nullptr)
        return {};
    return m_context.manager->graph().lock();
}

void CListFillThread::report_progress(int code)
{
    const int count = m_row_count.load();
    // Repeats with no new rows are dropped, but code 1 is sent regardless. The stored count starts
    // at -1, so even a fill without rows reports once.
    if (code == 0 && count == m_posted_count)
        return;
    m_posted_count = count;
    // The code takes bit 0 and the fill number the bits above: the end of fill 3 is sent as 1 | 6
    // = 7.
    if (m_view_window != 0)
        post_message(m_view_window, kMsgListFill,
                     static_cast<WPARAM>(code) | (static_cast<WPARAM>(m_fill_id) << 1), count);
}

// The row is queued before the count rises, so a posted count never runs ahead of the rows that
// were made available. The rows lock is released before any message goes out.
void CListFillThread::add_row(CListItem item)
{
    {
        std::lock_guard guard(m_rows_lock);
        m_pending.push_back(std::move(item));
    }
    const int count = m_row_count.fetch_add(1) + 1;
    // A node with many rows reports in between, so a long run of them shows progress.
    if (count % kBatchSize == 0)
        report_progress(0);
}

// All rows of one node share the same item data. A stop takes effect between rows and leaves those
// already added.
void CListFillThread::add_built_rows(std::vector<CListRow>& rows, std::uint64_t item_data)
{
    for (CListRow& row : rows)
    {
        if (!is_filling())
            return;
        CListItem item;
        item.text = std::move(row.text);
        item.image = row.image;
        item.item_data = item_data;
        item.set_cells(row.cells);
        add_row(std::move(item));
    }
}

// The flags are tested in a fixed order: linking pages, Tessals, problems, then plain rows; the
// first that is set decides what the node yields. True means the node is dealt with, even if it
// gave no row.
bool CListFillThread::add_next_row()
{
    if (m_position >= m_nodes.size())
        return false;
    const CGraphNode* node = m_nodes[m_position++];
    const CSiteManager* manager = m_context.manager;
    // Taken before the node adds anything. A default page whose first row is number 40 gets
    // 1000000040.
    const auto index = static_cast<std::uint64_t>(m_row_count.load());
    const auto item_data_of = [index](const CGraphNode& of)
    { return index + (of.element.is_default_page() ? kDefaultPageItemData : 0); };

    if ((m_flags & kRowsLinkingPages) != 0)
    {
        if (manager == nullptr)
            return false;
        NodeList pages;
        const std::string target = node->element.get_path();
        manager->inbound_nodes_of(pages, target, CFilter());
        const bool details = m_kind == kKindBrokenLinkDetails;
        for (const CGraphNode* page : pages)
        {
            if (!is_filling())
                break;
            CListItem item;
            // Taken anew for each page and released at the end of its turn, so other threads can
            // reach the graph between two pages.
            const auto graph_guard = lock_graph();
            item.text = page->element.get_path();
            item.item_data = static_cast<std::uint64_t>(m_row_count.load()) +
                             (page->element.is_default_page() ? kDefaultPageItemData : 0);
            if (details)
            {
                item.image = page->element.get_type() == element_type::kBookmark ? 5 : 0;
                ListRowCells cells;
                // The target and the status belong to the node being linked to, while the row's
                // text is the page that links to it.
                if (shown(24))
                    cells[24] = target;
                if (shown(3))
                    cells[3] = http_status_text(*node);
                item.set_cells(cells);
            }
            else
            {
                // The set lasts for the whole fill, so a page that links to several nodes is
                // listed once. The details kind skips this test and lists the page for each node.
                if (!m_seen_pages.insert(item.text).second)
                    continue;
                // The deploy flag wins over the bookmark image, so a flagged bookmark shows 16.
                item.image = manager->deploy_flag_of(item.text) != 0               ? 16
                             : page->element.get_type() == element_type::kBookmark ? 5
                                                                                   : 0;
                item.set_cells(fill_row_columns(*page, m_context));
            }
            add_row(std::move(item));
        }
        return true;
    }
    if ((m_flags & kRowsTessals) != 0)
    {
        std::vector<CListRow> rows;
        {
            // Only building the rows needs the graph. They are added after this block, when its
            // lock is free again.
            const auto graph_guard = lock_graph();
            rows = tessal_rows(*node, (m_flags & kRowsFailedOnly) != 0);
        }
        add_built_rows(rows, item_data_of(*node));
        return true;
    }
    if ((m_flags & kRowsProblems) != 0)
    {
        std::vector<CListRow> rows;
        {
            const auto graph_guard = lock_graph();
            // The worker's loop cannot tell this false from a used-up list, so the fill ends here
            // and later nodes get no rows.
            if (!problem_rows(*node, m_context, rows))
                return false;
        }
        add_built_rows(rows, item_data_of(*node));
        return true;
    }
    CListItem item;
    item.item_data = item_data_of(*node);
    const bool active_content = (m_flags & kRowsActiveContent) != 0;
    // The Quorset lock never nests with the graph's, so that image is looked up first.
    if (active_content)
        item.image = plain_row_image(*node, m_context, true);
    {
        const auto graph_guard = lock_graph();
        if (!active_content)
            item.image = plain_row_image(*node, m_context, false);
        item.text = node->element.get_path();
        item.set_cells(fill_row_columns(*node, m_context));
    }
    add_row(std::move(item));
    return true;
}

bool CListFillThread::add_next_path_row()
{
    if (m_position >= m_paths.size())
        return false;
    CListItem item;
    item.text = m_paths[m_position++];
    item.item_data = static_cast<std::uint64_t>(m_row_count.load());
    ListRowCells cells;
    // A path has no graph node behind it, so only the columns that follow from its name are filled
    // and no graph lock is needed.
    fill_name_columns(item.text, m_context, cells);
    item.set_cells(cells);
    add_row(std::move(item));
    return true;
}

void CListFillThread::add_global_tessal_rows()
{
    if (m_context.manager == nullptr)
        return;
    std::vector<CListRow> rows = global_tessal_rows(*m_context.manager);
    // Item data here is the row's place among the site-wide rows, starting again at 0, not its
    // place in the list.
    for (std::size_t i = 0; i < rows.size() && is_filling(); ++i)
    {
        CListItem item;
        item.text = std::move(rows[i].text);
        item.item_data = i;
        item.set_cells(rows[i].cells);
        add_row(std::move(item));
    }
}
