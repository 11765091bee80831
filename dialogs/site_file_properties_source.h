// site_file_properties_source.h: the open site's answers to the file properties pages, from
// its site manager.
#pragma once

#include "dialogs/dlg_file_properties.h"

#include <functional>
#include <string>

class CSiteManager;

// The local flag, root URL and default page are held by value with no setter, so these three
// answers stay as they were given at construction; the other queries take a URL, path, element or
// type code for each call.
class CSiteFilePropertiesSource final : public CFilePropertiesSource
{
public:
    /// type_text: the main view's text of a type code. The manager must outlive the sheet.
    CSiteFilePropertiesSource(CSiteManager& manager, bool local_site, std::string root_url,
                              std::string default_page, std::function<std::string(int)> type_text);

    std::string type_text_of(int type) const override;
    int status_code_of(const std::string& url) const override;
    int failure_kind_of(const std::string& url) const override;
    std::vector<std::string> redirected_locations(const std::string& url) const override;
    bool is_local_site() const override { return m_local; }
    std::string root_url() const override { return m_root_url; }
    std::string default_page() const override { return m_default_page; }
    bool file_known(const std::string& path) const override;
    std::uint64_t file_size_of(const std::string& path) const override;
    std::int64_t file_create_time_of(const std::string& path) const override;
    std::int64_t file_time_of(const std::string& path) const override;
    std::int32_t file_attributes_of(const std::string& path) const override;
    std::uint64_t total_page_size_of(const std::string& url) const override;
    int inbound_link_count(const std::string& url) const override;
    int outbound_link_count(const std::string& url) const override;
    int external_link_count(const std::string& url) const override;
    std::string native_path_of(const CElement& element) const override;
    // Not const, unlike the queries above: this and refresh_entry can be called only through a
    // non-const source.
    void count_folder(const std::string& path) override;
    void refresh_entry(const CElement& element) override;

private:
    // Held by reference and not owned, which also means that a source cannot be assigned to
    // another.
    CSiteManager& m_manager;
    bool m_local;
    std::string m_root_url;
    std::string m_default_page;
    // Held by value, but anything the callable captured by reference must still live as long as
    // this object does.
    std::function<std::string(int)> m_type_text;
};
