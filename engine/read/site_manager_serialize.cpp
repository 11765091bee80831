// site_manager_serialize.cpp: the site-manager record of the site-map file.
#include "core/archive.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"

// Saves or restores the site manager's state in one fixed field order, so the store and load
// halves must change together. The link graph and directory come first in both directions, ahead
// of the manager's own fields. Storing uses version 6, while loading branches on the file's
// version to accept older layouts.
void CSiteManager::Serialize(CArchive& ar)
{
    const int version = ar.is_storing() ? 6 : get_file_version();
    m_graph->Serialize(ar);
    m_graph->set_owner(this);
    m_directory.Serialize(ar);
    if (ar.is_storing())
    {
        const std::lock_guard roots(m_roots_lock);
        std::uint32_t current_level = 0;
        {
            // Both directions take the roots lock before this one; the level is copied out so the
            // counters lock is released before any writing.
            const std::lock_guard counters(m_counters_lock);
            current_level = m_current_level;
        }
        ar.write_int(m_access_mode);
        ar.write_text(m_base_url);
        ar.write_text(m_site_root);
        ar.write_text(m_fourth_text);
        ar.write_text(m_starting_page);
        ar.write_text(m_default_page);
        ar.write_int(m_level_limit);
        ar.write_int_clamped(current_level);
        ar.write_text_array(m_text_list);
        return;
    }
    const std::int32_t mode = ar.read_int();
    if (mode < kAccessNone || mode > kAccessHTTP)
        CArchive::fail(CArchiveException::Cause::BadData,
                       "the site manager's access mode " + std::to_string(mode));
    const std::lock_guard roots(m_roots_lock);
    m_access_mode = mode;
    m_base_url = ar.read_text();
    m_site_root = ar.read_text();
    m_fourth_text = ar.read_text();
    m_starting_page = ar.read_text();
    m_default_page = ar.read_text();
    m_level_limit = ar.read_int();
    const std::int32_t current_level = ar.read_int();
    {
        const std::lock_guard counters(m_counters_lock);
        // Zero or negative levels load as 1, so -3 becomes 1 while 7 stays 7, and the cast never
        // wraps.
        m_current_level = current_level < 1 ? 1u : static_cast<std::uint32_t>(current_level);
    }
    // Version 4 carries both this FTP block and the text list below; version 3 has only the block,
    // version 5 only the list.
    if (version <= 4)
    {
        m_stored_ftp.server = ar.read_text();
        m_stored_ftp.username = ar.read_text();
        const std::size_t length = ar.read_int_count(1);
        m_stored_ftp.password = ar.read_raw(length);
    }
    if (version >= 4)
        m_text_list = ar.read_text_array();
    if (version == 1)
    {
        to_forward_slashes(m_base_url);
        to_forward_slashes(m_site_root);
        to_forward_slashes(m_fourth_text);
        to_forward_slashes(m_starting_page);
    }
    // Not stored: recomputed from the deployment tree's sums.
    update_transfer_rate();
}
