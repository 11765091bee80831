// link_graph_quorset.cpp: the link graph's side of the Quorset store's files.
#include "engine/graph/link_graph.h"

#include <mutex>

void CLinkGraph::set_active_page_folder(std::string_view folder, bool load)
{
    // Reading the folder runs under the Quorset lock only: the main lock is not taken, so no
    // disk access holds up the graph.
    std::lock_guard guard(m_quorset_lock);
    m_quorset.set_folder(folder);
    if (load)
        m_quorset.load_all();
}

bool CLinkGraph::save_active_page_entry(std::string_view page_url, CError& err)
{
    std::lock_guard guard(m_quorset_lock);
    CError status;
    m_quorset.save_entry(page_url, nullptr, status);
    if (status.failed())
    {
        err = status;
        return false;
    }
    return true;
}

bool CLinkGraph::is_quorset_up_to_date() const
{
    std::lock_guard guard(m_quorset_lock);
    return m_quorset.is_up_to_date();
}
