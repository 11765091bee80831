// html_report.h: the report object of one generation: template operations, shared tags, the
// paged problem lists and the summary, problem and site pages.
#pragma once

#include "core/error.h"
#include "core/url.h"
#include "reports/report_host.h"
#include "reports/site_property_rows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graph/graph_node.h"
#include "engine/storage/site_folders.h"
#include "engine/util/engine_utilities.h"

#include <optional>

class CSiteManager;

/// One row of the Slow Pages list.
struct SlowPageRecord
{
    CGraphNode* node = nullptr;
    double seconds = 0;           // estimated download time at 28.8 kbit/s
    std::uint64_t total_size = 0; // the page with its frames and contained objects
};

/// What a report shows of the site it describes. Every text is the site's own and is escaped
/// where a page shows it.
struct CReportSite
{
    std::string address;             // the site's start address
    std::string link_target;         // where the site link points (a file URL for a local site)
    std::int64_t completed_time = 0; // end of the reading; 0 when it never finished
    int internal_files_found = 0;
    int slow_threshold_seconds = 20;
    bool virus_scan_done = false;
    const CSitePropertySource* property_source = nullptr; // the site page's statistics rows
    std::int64_t first_connect_ms = 0;  // the first connection's time, for the measured speed
    bool managed_site = false;          // kept on a managed-site server
    std::string managed_server_address; // that server, where reports may not go
    bool tessal_frames_note = true;     // a Tessal's type says " (Check Frames)" (not the agent's)
};

/// One object a list names: its address (the key of the object page map) and where its own
/// link points when no properties page is made.
struct CReportObject
{
    CReportObject() = default;
    CReportObject(std::string address_, std::string link_target_ = {},
                  const CGraphNode* node_ = nullptr)
        // A password in an address is never written into a report page.
        : address(without_password(address_)), link_target(without_password(link_target_)),
          node(node_)
    {
    }
    std::string address;
    std::string link_target;
    const CGraphNode* node = nullptr; // the graph's node, when the object has one
    std::string cell_suffix;          // trusted text after its anchor in a cell list
};

/// A row tag of a list and its value: plain text (escaped here), trusted markup, or a cell of
/// objects, each shown by its anchor.
struct CRowValue
{
    enum class Kind
    {
        text,
        markup,
        objects,
        block // tag names a block ("REPEATASSERT") whose inner tags get block_values
    };
    CRowValue() = default;
    CRowValue(std::string tag_, Kind kind_, std::string text_,
              std::vector<CReportObject> objects_ = {}, std::string separator = "<br>\n")
        : tag(std::move(tag_)), kind(kind_), text(std::move(text_)), objects(std::move(objects_)),
          object_separator(std::move(separator))
    {
    }
    std::string tag;
    Kind kind = Kind::text;
    std::string text;
    std::vector<CReportObject> objects;
    std::string object_separator = "<br>\n";
    std::vector<std::pair<std::string, std::string>> block_values; // tag, trusted markup
};

/// One row of a problem list: the object of its first column and its further tags in filling
/// order. first_column_text, when set, stands in the first column instead of the anchor.
struct CReportRow
{
    CReportObject object;
    std::vector<CRowValue> values;
    bool first_column_plain = false;
    std::string first_column_text;
};

/// What distinguishes one paged list from another.
struct CListSpec
{
    std::string first_page;   // "broken.htm"
    std::string marker;       // "BROKEN"
    std::string first_column; // "<BROKEN>"
    std::string empty_text;   // shown in bold for an empty list (trusted text)
};

struct ObjectPageEntry
{
    CReportObject object;
    std::string anchor;
    std::string page;
};

/// The shipped templates and pictures: the "reports" folder of the program's resources.
std::string report_template_folder();
/// Where a site's report goes unless its options say otherwise: "SiteRpts" in the user's data
/// folder (the program's folder is read-only).
std::string default_report_folder();

class CHtmlReport
{
public:
    enum Section
    {
        kBroken,
        kPagesWithBroken,
        kSlow,
        kTessal,
        kPermMoved,
        kOrphans,
        kViruses,
        kSectionCount
    };

    /// A site report of site, read from the templates in template_folder.
    CHtmlReport(CReportHost& host, std::string template_folder, CReportSite site);
    /// A report object without a site, for the comparison pages.
    CHtmlReport(CReportHost& host, std::string template_folder);

    void set_defaults();
    void enable_section(Section section, int on);
    void enable_broken(int on) { enable_section(kBroken, on); }
    void enable_pages_with_broken(int on) { enable_section(kPagesWithBroken, on); }
    void enable_slow(int on) { enable_section(kSlow, on); }
    void enable_tessal_failures(int on) { enable_section(kTessal, on); }
    void enable_perm_moved(int on) { enable_section(kPermMoved, on); }
    void enable_orphans(int on) { enable_section(kOrphans, on); }
    void enable_viruses(int on) { enable_section(kViruses, on); }
    bool section_on(Section section) const { return m_on[section] != 0; }
    const CReportSite& site() const { return m_site; }
    void set_output_folder(std::string folder);
    std::string get_folder() const { return m_folder; }
    void set_problems_per_page(int count) { problems_per_page = count <= 0 ? 10 : count; }
    int get_problems_per_page() const { return problems_per_page; }

    // ---- Template and text operations -----------------------------------------------------
    bool read_template(const std::string& path, std::string& text);
    /// read_template of a file of the template folder.
    bool read_named_template(const std::string& name, std::string& text);
    static std::size_t find_tag_at(const std::string& text, std::size_t start, std::string& tag,
                                   CError& status);
    static std::size_t find_tag(const std::string& text, const std::string& tag, CError& status);
    static bool take_block(std::string& text, std::string& block, std::size_t& position,
                           const std::string& start_tag, const std::string& end_tag);
    static bool replace_tag(std::string& text, const std::string& tag, const std::string& value);
    static int replace_all_tags(std::string& text, const std::string& tag,
                                const std::string& value);
    static std::size_t insert_text(std::string& text, std::size_t position,
                                   const std::string& value);
    static void delete_text(std::string& text, std::size_t position, std::size_t count,
                            CError& status);
    /// Writes a page of the report folder, replacing the old one in one step; false (and the
    /// old page kept) when it cannot be written.
    bool write_page(const std::string& text, const std::string& page_name);
    static std::string page_base_name(const std::string& page_name);

    // ---- Shared tags ------------------------------------------------------------------------
    void replace_website_tag(std::string& text, CError& status) const;
    void fill_common_tags(std::string& text, CError& status) const;

    // ---- Formatting and object pages ----------------------------------------------------------
    static std::string bold_text(const std::string& text)
    {
        return "<strong>" + text + "</strong>";
    }
    static std::string grey_text(const std::string& text);
    static std::string red_text(const std::string& text);
    std::string next_properties_page_name();
    /// One page per object of the map, below "properties"; sizes from manager when given.
    void write_properties_pages(const CSiteManager* manager, CError& status);
    /// The entry of an object, made (with its anchor) the first time a list names it.
    const ObjectPageEntry& object_entry(const CReportObject& object);

    // ---- Lists and pages --------------------------------------------------------------------
    /// Writes the paged pages of one list from its template; the rows in their final order.
    void write_list_pages(std::string& template_text, const CListSpec& spec,
                          const std::vector<CReportRow>& rows, CError& status);
    void write_summary_page(CError& status);
    void write_problem_page(int step_count, CError& status);
    void write_site_page(CError& status);
    /// The site the sections collect their rows from; none for rows set by hand.
    void set_site_manager(const CSiteManager* manager, const CFileURLSite* link_site);
    /// Fills the site page's statistics table: one row of the page per statistics row, from
    /// its "<SPECIAL>" (headings and title rows) or "<REPEAT>" row template.
    void write_stats_rows(std::string& page, CError& status) const;
    /// Deletes the pages a generation writes (and only those) from folder, or the report
    /// folder when empty.
    void delete_old_pages(const std::string& folder = {}) const;
    void copy_header_image() const;
    void copy_stat_images() const;
    void make_report_subfolder(const std::string& name) const;
    void copy_template_file(const std::string& name) const;
    /// The rows of a section, set by the section's collector before generate.
    void set_section_rows(Section section, std::vector<CReportRow> rows);
    /// Writes the whole report; true when every page was written. Shows the summary page.
    /// False without writing anything when the folder lies on the managed site's server and
    /// the user gives up choosing another.
    bool generate(const CSiteManager* manager = nullptr);
    /// The outcome of the last generate: code 82 (none) or the failure that ended it.
    const CError& status() const { return m_status; }
    /// The file error of the page the last generate could not write, by the system's reason
    /// and with the page's path as its subject; code 82 (none) when every page was written.
    const CError& page_error() const { return m_page_error; }
    int open_report();
    /// Makes generate take this time instead of now, so that pages compare byte for byte.
    void set_generated_time_for_testing(std::int64_t time) { m_fixed_time = time; }

    // The sections' nodes, in their final order; the graph owns the nodes.
    NodeList broken_nodes, pages_with_broken, moved_pages, tessal_pages, orphan_files, virus_files;
    std::vector<SlowPageRecord> slow_pages;
    TessalList global_tessals; // scratch for counting the global Tessals
    // Figures behind the percentages, set by the section collectors.
    int html_pages_found = 0, all_nodes = 0, orphans_possible = 0, pages_possible = 0,
        viruses_possible = 0, moved_possible = 0;
    int tessal_total = 0, tessal_failed = 0, global_tessal_total = 0, global_tessal_failed = 0,
        global_tessal_pages = 0;
    std::int64_t generated_time = 0;
    int object_pages_on = 0;
    int object_page_counter = 0;
    std::unordered_map<std::string, ObjectPageEntry> object_pages;
    /// Every page name a generation wrote, for the deletion of the next one.
    std::vector<std::string> written_pages;

    static const char* const kMakerWebsite;
    static const char* const kCompanyName;

private:
    std::string section_link_value(Section section) const;
    std::string count_value(Section section, long long count) const;
    std::string percent_value(Section section, long long count, long long possible) const;
    bool common_tag_value(const std::string& tag, std::string& value) const;
    std::string previous_next(const std::string& base, int k, int n,
                              const std::string& first_page) const;
    void fill_row_value(std::string& row, const CRowValue& value, CError& status);
    bool write_section(Section section, CError& status);
    void write_list_of(Section section, std::string& template_text, CError& status);
    bool folder_allowed();

    CReportHost& m_host;
    std::string m_template_folder;
    CReportSite m_site;
    bool m_has_site = false;
    std::string m_folder;
    std::string site_link, problems_link, site_properties_link, summary_link, scan_details_link;
    int m_on[kSectionCount] = {};
    std::string m_links[kSectionCount];
    std::vector<CReportRow> m_rows[kSectionCount];
    int problems_per_page = 0;
    CError m_status;
    CError m_page_error;
    std::int64_t m_fixed_time = 0;
    std::unique_ptr<CSitePropertyRows> property_rows;
    const CSiteManager* m_manager = nullptr;
    std::optional<CFileURLSite> m_link_site;
};
