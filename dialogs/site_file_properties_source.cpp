// site_file_properties_source.cpp: each answer is one question to the site manager.
#include "dialogs/site_file_properties_source.h"

#include "engine/read/site_manager.h"
#include "platform/folders.h"

#include <limits>

namespace
{
// Answers questions about the files of a site by passing them to the site manager and fitting the
// results to the types the caller expects. The getters store no answers, so each call asks again.
// Link counts go through clamped, which caps them at the largest int: 3,000,000,000 becomes
// 2,147,483,647 where int has 32 bits. Where the manager reports a status, it is dropped here, so
// a failure does not reach the caller as an error.
int clamped(std::int64_t value)
{
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                   : static_cast<int>(value);
}
} // namespace

// The strings and the function are taken by value and moved in, so the caller's own need not stay
// alive. type_text may be empty.
CSiteFilePropertiesSource::CSiteFilePropertiesSource(CSiteManager& manager, bool local_site,
                                                     std::string root_url, std::string default_page,
                                                     std::function<std::string(int)> type_text)
    : m_manager(manager), m_local(local_site), m_root_url(std::move(root_url)),
      m_default_page(std::move(default_page)), m_type_text(std::move(type_text))
{
}

std::string CSiteFilePropertiesSource::type_text_of(int type) const
{
    // Calling an empty std::function throws, so without one the text comes from
    // element_type_meaning.
    return m_type_text ? m_type_text(type) : std::string(element_type_meaning(type));
}

int CSiteFilePropertiesSource::status_code_of(const std::string& url) const
{
    return m_manager.http_status_of(url);
}

int CSiteFilePropertiesSource::failure_kind_of(const std::string& url) const
{
    return m_manager.failure_kind_of(url);
}

std::vector<std::string>
CSiteFilePropertiesSource::redirected_locations(const std::string& url) const
{
    // The list starts empty and is returned as the manager leaves it; the status is not looked at.
    std::vector<std::string> out;
    CError status;
    m_manager.alias_names_of(url, out, status);
    return out;
}

bool CSiteFilePropertiesSource::file_known(const std::string& path) const
{
    return m_manager.directory_lookup(path);
}

std::uint64_t CSiteFilePropertiesSource::file_size_of(const std::string& path) const
{
    // Sizes stay unsigned 64-bit values and are not capped, unlike the link counts.
    return m_manager.file_size_of(path);
}

std::int64_t CSiteFilePropertiesSource::file_create_time_of(const std::string& path) const
{
    return m_manager.file_create_time_of(path);
}

std::int64_t CSiteFilePropertiesSource::file_time_of(const std::string& path) const
{
    return m_manager.file_time_of(path);
}

std::int32_t CSiteFilePropertiesSource::file_attributes_of(const std::string& path) const
{
    return m_manager.file_attributes_of(path);
}

std::uint64_t CSiteFilePropertiesSource::total_page_size_of(const std::string& url) const
{
    return m_manager.total_page_size(url);
}

int CSiteFilePropertiesSource::inbound_link_count(const std::string& url) const
{
    // The result of node_exists serves as the number of inbound links here, not as a yes or no;
    // the cast fits it to the signed parameter of clamped.
    return clamped(static_cast<std::int64_t>(m_manager.node_exists(url)));
}

int CSiteFilePropertiesSource::outbound_link_count(const std::string& url) const
{
    return clamped(m_manager.count_internal_links(url));
}

int CSiteFilePropertiesSource::external_link_count(const std::string& url) const
{
    return clamped(m_manager.count_external_links(url));
}

std::string CSiteFilePropertiesSource::native_path_of(const CElement& element) const
{
    // The element itself supplies the full path, without a question to the manager; only then is
    // it turned into the platform's form.
    std::string full;
    element.get_full_path(full);
    return to_native_path(full);
}

void CSiteFilePropertiesSource::count_folder(const std::string& path)
{
    CError status; // an unknown folder gives one message of zero totals
    m_manager.count_directory(path, status);
}

void CSiteFilePropertiesSource::refresh_entry(const CElement& element)
{
    CError status;
    // The type decides the call: a folder is entered as a directory, and every other type as a
    // file.
    if (element.get_type() == element_type::kFolder)
        m_manager.insert_directory(element.get_path(), status);
    else
        m_manager.insert_file(element.get_path(), status);
}
