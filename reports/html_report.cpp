// html_report.cpp: the report object, its template operations and its page writers.
#include "reports/html_report.h"

#include "core/link_values.h"
#include "engine/io/file_errors.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/report_sections.h"
#include "reports/report_text.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Fills HTML templates with the results of a site scan and writes them as a set of linked pages.
// generate drives the run: it settles the folder, removes old pages, copies pictures, writes a
// list for each section that is on, and then the main pages. Templates are plain strings from
// which take_block cuts marked parts and into which the tag functions put values. The table below
// gives each section its strings, page, template and tags, so one list writer serves them all.
// Rows, switches and links are kept per section and shared by the lists and the counts on the main
// pages.
struct CSectionInfo
{
    // Number of the string shown as the text of the link to the section's page.
    int title;
    // Name of the first page; its follow-on pages get a number before the ending, such as
    // "broken2.htm".
    const char* page;
    const char* template_name;
    // Completes the comment tags around the list's head and foot: "BROKEN" gives
    // "<!--HEADBROKEN-->" and "<!--FOOTBROKEN-->".
    const char* marker;
    // Stored with its angle brackets, because the list writer searches for it as it stands.
    const char* first_column;
    int empty_text;
    // Stored without brackets, because the summary and problem pages build both the opening and
    // the closing tag from it.
    const char* summary_block;
};

// In the order of CHtmlReport::Section.
constexpr CSectionInfo kSections[CHtmlReport::kSectionCount] = {
    {6073, "broken.htm", "tplbroken.htm", "BROKEN", "<BROKEN>", 6085, "DOBROKEN"},
    {6074, "pageswbroken.htm", "tplpgswbroken.htm", "PAGEWB", "<PAGEWBROKEN>", 6096,
     "DOPAGESWBROKEN"},
    {6075, "slowpages.htm", "tplslowpages.htm", "SLOW", "<SLOWPAGE>", 6098, "DOSLOW"},
    {6076, "tessal.htm", "tpltessal.htm", "TESSAL", "<TESSALLINK>", 6102, "DOTESSAL"},
    {6077, "permmoved.htm", "tplpermmoved.htm", "PERMM", "<PERMMOVEDLINK>", 6099, "DOPERMMOVED"},
    {6078, "orphans.htm", "tplorphans.htm", "ORPHAN", "<ORPHANFILE>", 6104, "DOORPHANFILES"},
    {6079, "viruses.htm", "tplviruses.htm", "VIRUS", "<VIRUSFILE>", 6105, "DOVIRUSFILES"},
};

constexpr const char* kProductName = "Vorda Plexarium";

// An empty folder gives the bare name, a relative path. Otherwise exactly one slash is added when
// the folder does not end in one: "out" and "out/" both give "out/summary.htm".
std::string join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string format_percent(long long count, long long possible)
{
    // Nothing possible counts as zero percent, which avoids a division by zero. 1 of 3 gives
    // "33.33%", and 0 of 0 gives "0.00%".
    const double ratio =
        possible == 0 ? 0.0 : static_cast<double>(count * 100) / static_cast<double>(possible);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f%%", ratio);
    return buffer;
}
} // namespace

std::string report_template_folder()
{
    return template_folder();
}

std::string default_report_folder()
{
    return join(user_data_folder(), "SiteRpts");
}

const char* const CHtmlReport::kMakerWebsite = "https://www.vorda.example/";
const char* const CHtmlReport::kCompanyName = "Vorda";

// The form for a scanned site. set_defaults reads m_site, so it can run only after the initializer
// list has moved the site in.
CHtmlReport::CHtmlReport(CReportHost& host, std::string template_folder, CReportSite site)
    : m_host(host), m_template_folder(std::move(template_folder)), m_site(std::move(site)),
      m_has_site(true)
{
    generated_time = static_cast<std::int64_t>(std::time(nullptr));
    set_defaults();
}

// The form for callers that need just the template operations: there is no site, the statistics
// rows get a null source, and set_defaults is not run, so section links are not built here.
CHtmlReport::CHtmlReport(CReportHost& host, std::string template_folder)
    : m_host(host), m_template_folder(std::move(template_folder))
{
    generated_time = static_cast<std::int64_t>(std::time(nullptr));
    property_rows = std::make_unique<CSiteStatisticsRows>(nullptr);
}

// Puts the report back to its starting state for the current site: navigation links rebuilt,
// sections on and without rows, collected lists and totals emptied. Settings made earlier, such as
// a section switched off, are lost.
void CHtmlReport::set_defaults()
{
    property_rows = std::make_unique<CSiteStatisticsRows>(m_site.property_source);
    // The link leads to the separate target when the site has one, but the visible text stays the
    // address in both cases.
    const std::string target = m_site.link_target.empty() ? m_site.address : m_site.link_target;
    site_link = report_link(target, m_site.address);
    problems_link = report_link("problem.htm", report_string(6070));
    site_properties_link = report_link("sitestats.htm", report_string(6071));
    summary_link = report_link("summary.htm", report_string(6072));
    scan_details_link = report_link("sitestats.htm", report_string(6107));
    for (int section = 0; section < kSectionCount; ++section)
    {
        m_rows[section].clear();
        // Goes through enable_section instead of setting the switch alone, because that call also
        // builds the section's link.
        enable_section(static_cast<Section>(section), 1);
    }
    broken_nodes.clear();
    pages_with_broken.clear();
    slow_pages.clear();
    moved_pages.clear();
    tessal_pages.clear();
    orphan_files.clear();
    virus_files.clear();
    object_pages_on = 0;
    // Reset together with the map of object pages, since names already handed out are remembered
    // there; numbering starts again at objprop0.
    object_page_counter = 0;
    object_pages.clear();
    html_pages_found = all_nodes = orphans_possible = pages_possible = viruses_possible =
        moved_possible = 0;
    tessal_total = tessal_failed = global_tessal_total = global_tessal_failed =
        global_tessal_pages = 0;
    problems_per_page = 50;
}

// Keeps switch and link in step: a section that is off has an empty link, so no page can point to
// a list that is not written.
void CHtmlReport::enable_section(Section section, int on)
{
    m_on[section] = on;
    m_links[section] =
        on != 0 ? report_link(kSections[section].page, report_string(kSections[section].title))
                : std::string();
}

void CHtmlReport::set_output_folder(std::string folder)
{
    // Drops one trailing separator of either kind, so "out/" becomes "out"; join puts the slash
    // back.
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    m_folder = std::move(folder);
}

// ---- Template and text operations ---------------------------------------------------------

bool CHtmlReport::read_template(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    std::string collected;
    if (in)
        collected.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves the stream failed without having reached its end. The
    // user is told, and the caller's text stays as it was.
    if (!in && !in.eof())
    {
        m_host.show_message(811,
                            format_text(report_string(811), {path, kProductName, kProductName}));
        return false;
    }
    // A NUL byte would end the template's text; a page never carries one.
    std::erase(collected, '\0');
    text = std::move(collected);
    return true;
}

bool CHtmlReport::read_named_template(const std::string& name, std::string& text)
{
    return read_template(join(m_template_folder, name), text);
}

// Finds the next "<...>" from start on, whatever its name. On failure the result is 0, which is
// also a valid position, so callers must look at the status and not at the number.
std::size_t CHtmlReport::find_tag_at(const std::string& text, std::size_t start, std::string& tag,
                                     CError& status)
{
    // A start at or past the end counts as nothing found, so callers may pass the last position
    // plus one.
    const std::size_t open = start < text.size() ? text.find('<', start) : std::string::npos;
    const std::size_t close = open == std::string::npos ? open : text.find('>', open);
    if (close == std::string::npos)
    {
        tag.clear();
        status.set(CError::kGeneralError, "CHtmlReport", "find_tag_at", "UNKNOWN");
        return 0;
    }
    tag = text.substr(open, close - open + 1);
    return open;
}

// Unlike replace_tag, treats a missing tag as an error. Here too 0 can mean a match at the very
// start, so the status decides.
std::size_t CHtmlReport::find_tag(const std::string& text, const std::string& tag, CError& status)
{
    const std::size_t at = text.find(tag);
    if (at == std::string::npos)
    {
        status.set(CError::kGeneralError, "CHtmlReport", "find_tag", "UNKNOWN");
        return 0;
    }
    return at;
}

// Cuts a marked part out of the text together with both its tags and reports where it stood, so
// that the caller can put it back, changed or not, or leave it out. "a<X>b</X>c" gives the block
// "b", the text "ac" and position 1.
bool CHtmlReport::take_block(std::string& text, std::string& block, std::size_t& position,
                             const std::string& start_tag, const std::string& end_tag)
{
    CError status;
    std::string tag;
    std::size_t at = find_tag_at(text, 0, tag, status);
    // Steps on by one character instead of past the tag, so that a start tag inside the brackets
    // of another one is still found.
    while (status.ok() && tag != start_tag)
        at = find_tag_at(text, at + 1, tag, status);
    if (!status.ok())
        return false;
    // The start tag goes first, so that the block begins exactly at this position and the lengths
    // below need not count it.
    text.erase(at, start_tag.size());
    const std::size_t end = text.find(end_tag);
    if (end == std::string::npos || end < at)
        return false;
    block = text.substr(at, end - at);
    // Removes the block and its end tag in one go; the position still fits the shortened text.
    text.erase(at, end - at + end_tag.size());
    position = at;
    return true;
}

// Replaces the first match and leaves later ones. A tag that is not there is reported by the
// result alone, so templates may leave tags out.
bool CHtmlReport::replace_tag(std::string& text, const std::string& tag, const std::string& value)
{
    const std::size_t at = text.find(tag);
    if (at == std::string::npos)
        return false;
    text.replace(at, tag.size(), value);
    return true;
}

int CHtmlReport::replace_all_tags(std::string& text, const std::string& tag,
                                  const std::string& value)
{
    int count = 0;
    // The search goes on behind the inserted value. A value that contains the tag itself is
    // therefore not replaced again, which would never end.
    for (std::size_t at = text.find(tag); at != std::string::npos;
         at = text.find(tag, at + value.size()))
    {
        text.replace(at, tag.size(), value);
        ++count;
    }
    return count;
}

std::size_t CHtmlReport::insert_text(std::string& text, std::size_t position,
                                     const std::string& value)
{
    // A position past the end appends. The result is the place right behind the inserted text, so
    // repeated calls keep their order.
    position = std::min(position, text.size());
    text.insert(position, value);
    return position + value.size();
}

void CHtmlReport::delete_text(std::string& text, std::size_t position, std::size_t count,
                              CError& status)
{
    // Answered before the range check, where position 0 with count 0 would wrap to the largest
    // number and look out of range.
    if (count == 0)
        return;
    if (position + count - 1 > text.size())
    {
        status.set(CError::kGeneralError, "CHtmlReport", "delete_text", "UNKNOWN");
        return;
    }
    text.erase(position, count);
}

// Writes one finished page below the report folder. The name may hold a subfolder, as in
// "properties/objprop0.htm"; the folder is then made first. A failure is kept in m_page_error, and
// a success adds the name to written_pages.
bool CHtmlReport::write_page(const std::string& text, const std::string& page_name)
{
    const std::string path = join(m_folder, page_name);
    // The subfolder goes through make_report_subfolder, which also deals with a link in its place;
    // a plain name needs just the report folder.
    if (const std::size_t slash = page_name.rfind('/'); slash != std::string::npos && slash > 0)
        make_report_subfolder(page_name.substr(0, slash));
    else if (!m_folder.empty())
        ensure_folder_path(m_folder);
    if (!write_file_atomically(path, text, 0644))
    {
        report_file_error(m_page_error, "write_page", path, "CHtmlReport");
        return false;
    }
    written_pages.push_back(page_name);
    return true;
}

std::string CHtmlReport::page_base_name(const std::string& page_name)
{
    // Drops the four characters of ".htm", so "broken.htm" gives "broken". A name of four
    // characters or fewer has nothing before its ending and gives an empty base.
    return page_name.size() <= 4 ? std::string() : page_name.substr(0, page_name.size() - 4);
}

// ---- Shared tags ----------------------------------------------------------------------------

void CHtmlReport::replace_website_tag(std::string& text, CError& status) const
{
    replace_all_tags(text, "<VORDAWEBSITE>", report_link(kMakerWebsite, kMakerWebsite));
    // The status is cleared even if it held an error, so callers that must keep an error test it
    // first or pass another object.
    status.reset();
}

std::string CHtmlReport::section_link_value(Section section) const
{
    // The space belongs to the link, so a section that is off leaves no gap in a navigation line.
    return m_on[section] != 0 ? m_links[section] + "&nbsp;" : std::string();
}

std::string CHtmlReport::count_value(Section section, long long count) const
{
    // A section that is off was not listed, so its count is unknown and shown as "?", not as a
    // misleading 0.
    return m_on[section] != 0 ? std::to_string(count) : "?";
}

std::string CHtmlReport::percent_value(Section section, long long count, long long possible) const
{
    return m_on[section] != 0 ? format_percent(count, possible) : std::string();
}

// Looks a shared tag up in two steps, first its number and then its value, worked out from the
// current state. False means the tag is not a shared one and leaves the value alone, so
// page-specific tags survive for later steps.
bool CHtmlReport::common_tag_value(const std::string& tag, std::string& value) const
{
    // Counts come from the stored rows, so a section must have its rows before a page with its
    // count is filled.
    const auto size = [&](Section s) { return static_cast<long long>(m_rows[s].size()); };
    const auto tessal_percent = [&](int failed, int total) -> std::string
    {
        // Differs from percent_value: a section that is off gives "?" here and not an empty text,
        // and no Tessals at all give "0%" without decimals.
        if (m_on[kTessal] == 0)
            return "?";
        return total == 0 ? "0%" : format_percent(failed, total);
    };
    // Built at the first call and then shared by all reports. The keys from 10 on are a section
    // number plus 10; up to ten sections fit before the keys starting at 20.
    static const std::map<std::string, int> kTags = {
        {"<THEWEBSITE>", 0},
        {"<TEXT_COLOR>", 1},
        {"<TABLE_HEADER_COLOR>", 2},
        {"<APPNAME>", 3},
        {"<PRODUCTNAME>", 3},
        {"<COMPANYNAME>", 4},
        {"<BROKENPAGES>", 10 + kBroken},
        {"<PAGESWITHBROKEN>", 10 + kPagesWithBroken},
        {"<SLOWPAGES>", 10 + kSlow},
        {"<TESSALFAIL>", 10 + kTessal},
        {"<PERMANENTMOVEDPAGES>", 10 + kPermMoved},
        {"<ORPHANFILES>", 10 + kOrphans},
        {"<VIRUSFILES>", 10 + kViruses},
        {"<SCANDETAILS>", 20},
        {"<PROBLEMSREP>", 21},
        {"<SITEREP>", 22},
        {"<SITESUMMARY>", 23},
        {"<TIMECOMPLETED>", 24},
        {"<TIMEGENERATED>", 25},
        {"<HEADER_JPG>", 26},
        {"<NUMBROKENLINKS>", 30},
        {"<NUMPAGESWBROKENLINKS>", 31},
        {"<NUMSLOWLINKS>", 32},
        {"<NUMPOSSIBLESLOWPAGES>", 33},
        {"<NUMPOSSIBLEBROKENLINKS>", 34},
        {"<NUMPOSSIBLEPAGESWITHBROKENLINKS>", 35},
        {"<NUMPOSSIBLEORPHANS>", 36},
        {"<NUMPOSSIBLEPERMMOVED>", 37},
        {"<NUMPOSSIBLEVIRUS>", 38},
        {"<NUMORPHANS>", 39},
        {"<NUMVIRUSES>", 40},
        {"<SLOWTHRESHOLD>", 41},
        {"<NUMPERMMOVED>", 42},
        {"<NUMTESSALFAILURES>", 43},
        {"<NUMTOTALTESSALS>", 44},
        {"<PERCENTTESSALFAILURES>", 45},
        {"<NUMGLOBALTESSALFAILURES>", 46},
        {"<NUMTOTALGLOBALTESSALS>", 47},
        {"<PERCENTGLOBALTESSALFAILURES>", 48},
        {"<NUMPAGESWITHGLOBALTESSALFAILURES>", 49},
        {"<NUMPAGES>", 50},
        {"<SLOWPRCNT>", 51},
        {"<BROKENPRCNT>", 52},
        {"<PAGESWITHBROKENPRCNT>", 53},
        {"<ORPHANPRCNT>", 54},
        {"<PERMMOVEDPRCNT>", 55},
        {"<VIRUSPRCNT>", 56},
    };
    const auto found = kTags.find(tag);
    if (found == kTags.end())
        return false;
    const int key = found->second;
    // Turns the key back into its section: 10 is kBroken, and the navigation link follows from
    // that without a case for each section.
    if (key >= 10 && key < 10 + kSectionCount)
    {
        value = section_link_value(static_cast<Section>(key - 10));
        return true;
    }
    switch (key)
    {
    case 0:
        value = site_link;
        break;
    case 1:
        value = "\"104A7B\"";
        break;
    case 2:
        value = "\"428494\"";
        break;
    case 3:
        value = kProductName;
        break;
    case 4:
        value = kCompanyName;
        break;
    case 20:
        value = scan_details_link;
        break;
    case 21:
        value = problems_link;
        break;
    case 22:
        value = site_properties_link;
        break;
    case 23:
        value = summary_link;
        break;
    case 24:
        value = format_report_time(m_site.completed_time);
        break;
    case 25:
        value = format_report_time(generated_time);
        break;
    case 26:
        value = "VordaHeader.jpg";
        break;
    case 30:
        value = count_value(kBroken, size(kBroken));
        break;
    case 31:
        value = count_value(kPagesWithBroken, size(kPagesWithBroken));
        break;
    case 32:
        value = count_value(kSlow, size(kSlow));
        break;
    case 33:
        value = count_value(kSlow, html_pages_found);
        break;
    case 34:
        value = count_value(kBroken, all_nodes);
        break;
    case 35:
        value = count_value(kPagesWithBroken, pages_possible);
        break;
    case 36:
        value = count_value(kOrphans, orphans_possible);
        break;
    case 37:
        value = count_value(kPermMoved, moved_possible);
        break;
    case 38:
        value = count_value(kViruses, viruses_possible);
        break;
    case 39:
        value = count_value(kOrphans, size(kOrphans));
        break;
    case 40:
        // Without a virus scan a zero would read as a clean result, so a text from the string
        // table takes its place.
        value =
            m_site.virus_scan_done ? count_value(kViruses, size(kViruses)) : report_string(6228);
        break;
    case 41:
        // Not a count, but it goes through count_value so that the threshold turns into "?"
        // together with the slow-page figures.
        value = count_value(kSlow, m_site.slow_threshold_seconds);
        break;
    case 42:
        value = count_value(kPermMoved, size(kPermMoved));
        break;
    case 43:
        value = count_value(kTessal, tessal_failed);
        break;
    case 44:
        value = count_value(kTessal, tessal_total);
        break;
    case 45:
        value = tessal_percent(tessal_failed, tessal_total);
        break;
    case 46:
        value = count_value(kTessal, global_tessal_failed);
        break;
    case 47:
        value = count_value(kTessal, global_tessal_total);
        break;
    case 48:
        value = tessal_percent(global_tessal_failed, global_tessal_total);
        break;
    case 49:
        value = count_value(kTessal, global_tessal_pages);
        break;
    case 50:
        value = format_thousands(m_site.internal_files_found);
        break;
    case 51:
        value = percent_value(kSlow, size(kSlow), html_pages_found);
        break;
    case 52:
        value = percent_value(kBroken, size(kBroken), all_nodes);
        break;
    case 53:
        value = percent_value(kPagesWithBroken, size(kPagesWithBroken), pages_possible);
        break;
    case 54:
        value = percent_value(kOrphans, size(kOrphans), orphans_possible);
        break;
    case 55:
        value = percent_value(kPermMoved, size(kPermMoved), moved_possible);
        break;
    case 56:
        value = percent_value(kViruses, size(kViruses), viruses_possible);
        break;
    default:
        return false;
    }
    return true;
}

// Walks over every tag of the text and replaces those that common_tag_value knows; unknown ones,
// plain HTML among them, stay. The status serves as the loop's end signal and is cleared
// afterwards.
void CHtmlReport::fill_common_tags(std::string& text, CError& status) const
{
    std::string tag;
    std::string value;
    status.reset();
    std::size_t at = find_tag_at(text, 0, tag, status);
    while (status.ok())
    {
        if (common_tag_value(tag, value))
        {
            text.replace(at, tag.size(), value);
            // Values are scanned like the rest of the page; none of them holds a shared tag.
        }
        // One character further, not behind the tag, so that a shared tag inside an attribute is
        // found: in '<a href="<X>">' the first match runs to the first '>' and the next one starts
        // at '<X>'.
        at = find_tag_at(text, at + 1, tag, status);
    }
    status.reset();
}

// ---- Formatting and object pages ------------------------------------------------------------

std::string CHtmlReport::grey_text(const std::string& text)
{
    // The text goes in unescaped, so text from a site has to be escaped before it gets here.
    return "<span class=\"grey\">" + text + "</span>";
}

std::string CHtmlReport::red_text(const std::string& text)
{
    return "<span class=\"red\">" + text + "</span>";
}

std::string CHtmlReport::next_properties_page_name()
{
    // Numbers start at 0 and have no gaps; delete_old_pages relies on that when it looks for old
    // pages.
    return "objprop" + std::to_string(object_page_counter++) + ".htm";
}

// Gives the link for an object and remembers it by address. The first request decides page and
// anchor; later ones with the same address get that entry again, so one object has one properties
// page however many lists name it.
const ObjectPageEntry& CHtmlReport::object_entry(const CReportObject& object)
{
    const auto found = object_pages.find(object.address);
    if (found != object_pages.end())
        return found->second;
    ObjectPageEntry entry;
    entry.object = object;
    // With object pages on, the object gets its own page in the report. Otherwise the link leads
    // to the object itself, by its separate target if it has one.
    if (object_pages_on != 0)
        entry.page = "properties/" + next_properties_page_name();
    else
        entry.page = object.link_target.empty() ? object.address : object.link_target;
    entry.anchor = report_link(entry.page, object.address);
    return object_pages.emplace(object.address, std::move(entry)).first->second;
}

// ---- Paged lists ----------------------------------------------------------------------------

std::string CHtmlReport::previous_next(const std::string& base, int k, int n,
                                       const std::string& first_page) const
{
    const std::string open = "<a href = \"";
    // Page 1 carries no number, so going back from page 2 needs its real name.
    const std::string previous_page = k == 2 ? first_page : base + std::to_string(k - 1) + ".htm";
    if (n == 1)
        return grey_text(report_string(6088));
    // Tested after the single-page case, which also has k equal to 1 but no second page to link
    // to. String 6090 follows directly after the page number and goes on with the link from there.
    if (k == 1)
        return grey_text(report_string(6089)) + open + base + "2" + report_string(6090);
    if (k < n)
        return open + previous_page + report_string(6091) + base + std::to_string(k + 1) +
               report_string(6090);
    return open + previous_page + report_string(6092) + grey_text(report_string(6093));
}

// Puts one value into a row by its kind: a block is filled inside and put back, an object list
// becomes a row of links, and the rest replaces its tag. Of these, just a missing object-list tag
// sets the status.
void CHtmlReport::fill_row_value(std::string& row, const CRowValue& value, CError& status)
{
    if (value.kind == CRowValue::Kind::block)
    {
        // One block per row, filled once and put back where it stood.
        std::string block;
        std::size_t at = 0;
        if (!take_block(row, block, at, "<" + value.tag + ">", "</" + value.tag + ">"))
            return;
        // These texts go in as they are, without escaping, so the collector has to deliver
        // finished HTML.
        for (const auto& [tag, text] : value.block_values)
            replace_tag(block, tag, text);
        insert_text(row, at, block);
        return;
    }
    if (value.kind != CRowValue::Kind::objects)
    {
        // Plain text is escaped here; the other simple kind already holds markup, which escaping
        // would show as characters.
        replace_tag(row, value.tag,
                    value.kind == CRowValue::Kind::text ? escape_html(value.text) : value.text);
        return;
    }
    const std::size_t at = row.find(value.tag);
    if (at == std::string::npos)
    {
        status.set(CError::kGeneralError, "CHtmlReport", "fill_row_value", "UNKNOWN");
        return;
    }
    // The tag is removed first and the finished cell is put at its place afterwards, so the
    // position stays valid while the links are collected.
    row.erase(at, value.tag.size());
    std::string cell;
    std::unordered_map<std::string, bool> seen;
    for (const CReportObject& object : value.objects)
    {
        // Each address appears once in a cell, at the place of its first occurrence.
        if (!seen.emplace(object.address, true).second)
            continue;
        // The separator follows the last object as well, so a cell ends with it.
        cell += object_entry(object).anchor + object.cell_suffix + value.object_separator;
    }
    row.insert(at, cell);
}

// Writes a section's rows as one or more pages. Header and footer are cut out and filled once,
// then repeated on each page; the rows are built from the template's repeated part. The template
// text is used up in the process.
void CHtmlReport::write_list_pages(std::string& template_text, const CListSpec& spec,
                                   const std::vector<CReportRow>& rows, CError& status)
{
    status.reset();
    // The shared tag functions clear the status they are given, so they get one of their own and
    // cannot wipe out this method's result.
    CError scratch;
    std::string header, footer, head, foot, row_template;
    std::size_t position = 0;
    take_block(template_text, header, position, "<!--HEADER-->", "<!--/HEADER-->");
    replace_website_tag(header, scratch);
    fill_common_tags(header, scratch);
    take_block(template_text, footer, position, "<!--FOOTER-->", "<!--/FOOTER-->");
    replace_website_tag(footer, scratch);
    fill_common_tags(footer, scratch);
    replace_website_tag(template_text, scratch);
    // Done before any row is added, so that text from the site is not searched for shared tags.
    fill_common_tags(template_text, scratch);

    std::string page = header;
    if (rows.empty())
    {
        // An empty list still gets its page, since the navigation links to it.
        page += bold_text(spec.empty_text) + footer;
        if (!write_page(page, spec.first_page))
            status.set(CError::kWriteError, "CHtmlReport", "write_list_pages", spec.first_page);
        return;
    }
    take_block(template_text, head, position, "<!--HEAD" + spec.marker + "-->",
               "<!--/HEAD" + spec.marker + "-->");
    take_block(template_text, foot, position, "<!--FOOT" + spec.marker + "-->",
               "<!--/FOOT" + spec.marker + "-->");
    take_block(template_text, row_template, position, "<REPEAT>", "</REPEAT>");
    // The column's tag is removed once and its position kept; each row is then a copy with the
    // value inserted there. If the tag is missing, rows are written without that column, and the
    // status reports it at the end.
    const std::size_t first_column = row_template.find(spec.first_column);
    if (first_column != std::string::npos)
        row_template.erase(first_column, spec.first_column.size());
    else
        status.set(CError::kGeneralError, "CHtmlReport", "write_list_pages", "UNKNOWN");

    // A page size of zero or less would make the division below fail, so 10 takes its place.
    const int per_page = problems_per_page <= 0 ? 10 : problems_per_page;
    const int count = static_cast<int>(rows.size());
    // Rounds up: 120 rows at 50 a page give 169 / 50 = 3 pages.
    const int pages = (count + per_page - 1) / per_page;
    const std::string base = page_base_name(spec.first_page);
    const auto page_name = [&](int k)
    { return k == 1 ? spec.first_page : base + std::to_string(k) + ".htm"; };
    page += head;
    int k = 1;
    for (int index = 0; index < count; ++index)
    {
        const CReportRow& item = rows[static_cast<std::size_t>(index)];
        const ObjectPageEntry& entry = object_entry(item.object);
        std::string row = row_template;
        // The anchor is finished HTML, while a plain first column is site text and has to be
        // escaped. It goes in before the other values, because they would shift the stored
        // position.
        if (first_column != std::string::npos)
            row.insert(first_column, item.first_column_plain ? escape_html(item.first_column_text)
                                                             : entry.anchor);
        for (const CRowValue& value : item.values)
            fill_row_value(row, value, status);
        page += row;
        // A page ends when it is full or the rows run out: 120 rows at 50 a page end pages at rows
        // 50, 100 and 120. The second test keeps the last, shorter page from being lost.
        if ((index + 1) % per_page == 0 || index + 1 == count)
        {
            std::string page_foot = foot;
            replace_tag(page_foot, "<PREVIOUSNEXT>",
                        previous_next(base, k, pages, spec.first_page));
            replace_tag(page_foot, "<PAGESTAG>",
                        report_string(6094) + std::to_string(k) + report_string(6095) +
                            std::to_string(pages));
            page += page_foot + footer;
            if (!write_page(page, page_name(k)))
            {
                status.set(CError::kWriteError, "CHtmlReport", "write_list_pages", page_name(k));
                // Stops at the first page that fails; pages written before it stay in the folder.
                return;
            }
            ++k;
            page = header + head;
        }
    }
}

// ---- Main pages -----------------------------------------------------------------------------

void CHtmlReport::write_summary_page(CError& status)
{
    std::string text;
    if (!read_named_template("tplsummary.htm", text))
    {
        status.set(CError::kFileError, "CHtmlReport", "write_summary_page", "UNKNOWN");
        return;
    }
    std::string block;
    std::size_t position = 0;
    for (Section section : {kBroken, kPagesWithBroken, kSlow, kPermMoved, kTessal, kOrphans})
    {
        const std::string name = kSections[section].summary_block;
        // The block is taken out before the switch is asked, and that order matters: a section
        // that is off has to lose its block, and one that is on gets it back at the same place.
        if (take_block(text, block, position, "<" + name + ">", "</" + name + ">") &&
            section_on(section))
            insert_text(text, position, block);
    }
    if (take_block(text, block, position, "<DOVIRUSFILES>", "</DOVIRUSFILES>") &&
        section_on(kViruses))
    {
        std::string no_scan, did_scan;
        std::size_t inner = 0;
        // Both variants are cut out and one is put back where the scanned variant stood. Both have
        // to go, or the page would show two contradictory texts.
        take_block(block, no_scan, inner, "<NOSCAN>", "</NOSCAN>");
        if (take_block(block, did_scan, inner, "<DIDSCAN>", "</DIDSCAN>"))
            insert_text(block, inner, m_site.virus_scan_done ? did_scan : no_scan);
        insert_text(text, position, block);
    }
    // Shared tags are filled after the blocks are settled, so the ones inside kept blocks are
    // covered by the same pass.
    replace_website_tag(text, status);
    fill_common_tags(text, status);
    if (!write_page(text, "summary.htm"))
        status.set(CError::kWriteError, "CHtmlReport", "write_summary_page", "summary.htm");
}

// step_count is the number of progress steps of the run. The three main pages alone make 3, which
// means no section is on and a text replaces the table.
void CHtmlReport::write_problem_page(int step_count, CError& status)
{
    std::string text;
    if (!read_named_template("tplproblem.htm", text))
    {
        status.set(CError::kFileError, "CHtmlReport", "write_problem_page", "UNKNOWN");
        return;
    }
    std::string block;
    std::size_t position = 0;
    if (take_block(text, block, position, "<DOTABLE>", "</DOTABLE>"))
        insert_text(text, position, step_count == 3 ? report_string(6242) : block);
    if (step_count > 3)
        for (int section = 0; section < kSectionCount; ++section)
        {
            // The problem page lists the sections in their switch order but with moved pages
            // before Tessals, as the summary does.
            static constexpr Section kOrder[] = {kBroken, kPagesWithBroken, kSlow,   kPermMoved,
                                                 kTessal, kOrphans,         kViruses};
            const Section s = kOrder[section];
            const std::string name = kSections[s].summary_block;
            if (take_block(text, block, position, "<" + name + ">", "</" + name + ">") &&
                section_on(s))
                insert_text(text, position, block);
        }
    replace_website_tag(text, status);
    fill_common_tags(text, status);
    if (!write_page(text, "problem.htm"))
        status.set(CError::kWriteError, "CHtmlReport", "write_problem_page", "problem.htm");
}

void CHtmlReport::write_site_page(CError& status)
{
    std::string text;
    if (!read_named_template("tplsite.htm", text))
    {
        status.set(CError::kFileError, "CHtmlReport", "write_site_page", "UNKNOWN");
        return;
    }
    write_stats_rows(text, status);
    // Left before the tag functions run, because they clear the status and the template's error
    // would be lost.
    if (!status.ok())
        return;
    replace_website_tag(text, status);
    fill_common_tags(text, status);
    if (!write_page(text, "sitestats.htm"))
        status.set(CError::kWriteError, "CHtmlReport", "write_site_page", "sitestats.htm");
}

// Builds the statistics table from two row patterns, one for special rows and one for plain ones.
// Both are cut from the page first; the finished rows go where the last pattern found stood.
void CHtmlReport::write_stats_rows(std::string& page, CError& status) const
{
    status.reset();
    std::string special, plain;
    std::size_t position = 0;
    take_block(page, special, position, "<SPECIAL>", "</SPECIAL>");
    take_block(page, plain, position, "<REPEAT>", "</REPEAT>");
    // A tag that is to be removed and is missing is the template's fault and ends the run;
    // a missing tag that would get a value just leaves the row as it is.
    const auto remove_tag = [&status](std::string& row, const std::string& tag)
    {
        const std::size_t at = row.find(tag);
        if (at == std::string::npos)
            status.set(CError::kGeneralError, "CHtmlReport", "write_stats_rows", "UNKNOWN");
        else
            row.erase(at, tag.size());
    };
    // The rows come from property_rows, which needs to be set; both constructors see to that.
    for (const auto& entry : *property_rows)
    {
        const CSitePropertyRow& row = *entry;
        std::string text;
        // A special row has no picture and wraps its texts in paragraphs of their own.
        if (row.special() != 0)
        {
            text = special;
            if (!row.caption().empty())
                replace_tag(text, "<STATTEXT>", "<p><br>" + escape_html(row.caption()) + "</p>");
            else
                remove_tag(text, "<STATTEXT>");
            // Centred by the style sheet: HTML5 has no align attribute.
            replace_tag(text, "<STATDATA>",
                        "<p class=\"center\">" +
                            escape_html(row.value_text(CSitePropertyRow::TimeForm::Fixed)));
        }
        else
        {
            text = plain;
            // HTML5 asks every picture for its text; these are decoration, so it is empty.
            if (row.icon() != 0)
                replace_tag(text, "<ICONIMAGE>",
                            "<IMG SRC=\"images/sitepropimage" + std::to_string(row.icon()) +
                                ".gif\" alt=\"\">");
            else
                remove_tag(text, "<ICONIMAGE>");
            replace_tag(text, "<STATTEXT>", escape_html(row.caption()));
            replace_tag(text, "<STATDATA>",
                        escape_html(row.value_text(CSitePropertyRow::TimeForm::Fixed)));
        }
        // The position moves behind the inserted row, so the next one follows it; a fixed position
        // would turn the order round.
        position = insert_text(page, position, text);
    }
}

// ---- Generation -----------------------------------------------------------------------------

void CHtmlReport::delete_old_pages(const std::string& folder) const
{
    // An empty argument means the report's own folder.
    const std::string target = folder.empty() ? m_folder : folder;
    std::error_code error;
    std::vector<std::string> names = {"summary.htm", "problem.htm", "sitestats.htm"};
    for (const CSectionInfo& info : kSections)
    {
        names.emplace_back(info.page);
        // Follow-on pages are numbered from 2 without gaps.
        const std::string base = page_base_name(info.page);
        // Looks before deleting: the first number without a file ends the search. The error code
        // keeps a file system problem from throwing and counts as not found.
        for (int k = 2;
             std::filesystem::exists(join(target, base + std::to_string(k) + ".htm"), error); ++k)
            names.push_back(base + std::to_string(k) + ".htm");
    }
    // Object pages start at 0 and not at 2, since the first of them carries a number too.
    for (int k = 0; std::filesystem::exists(
             join(target, "properties/objprop" + std::to_string(k) + ".htm"), error);
         ++k)
        names.push_back("properties/objprop" + std::to_string(k) + ".htm");
    for (const std::string& name : names)
        std::filesystem::remove(join(target, name), error); // a page that stays is harmless
}

void CHtmlReport::make_report_subfolder(const std::string& name) const
{
    // A link standing where a folder of the report goes is taken away, so that no page or
    // picture of the report is written where it leads.
    const std::string folder = join(m_folder, name);
    // The word struct is needed because stat is also the name of a function.
    struct stat info
    {
    };
    // lstat looks at the entry itself, where stat would follow the link and report its target.
    // Removing the link leaves the target alone, and a real folder stays as it is.
    if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        ::unlink(folder.c_str());
    ensure_folder_path(folder);
}

void CHtmlReport::copy_template_file(const std::string& name) const
{
    // Replaced, never written through: a link put at the target is replaced by the file. A
    // picture that cannot be copied leaves the page without it.
    copy_file_atomically(join(m_template_folder, name), join(m_folder, name), 0644);
}

void CHtmlReport::copy_header_image() const
{
    make_report_subfolder("images");
    copy_template_file("images/VordaHeader.jpg");
    // The pages' one style sheet travels with the header picture, which every page shows.
    copy_template_file("report.css");
}

void CHtmlReport::copy_stat_images() const
{
    make_report_subfolder("images");
    // The statistics rows link to these pictures by icon number, so an icon above 14 needs a
    // higher limit here.
    for (int k = 0; k < 15; ++k)
        copy_template_file("images/sitepropimage" + std::to_string(k) + ".gif");
}

// Replaces the section's rows. They are written as given when no site manager is set; with one,
// the section's collector runs before its list is written.
void CHtmlReport::set_section_rows(Section section, std::vector<CReportRow> rows)
{
    m_rows[section] = std::move(rows);
}

// The manager is kept as a pointer and must outlive its use here, while the link site is copied
// and may go away after the call. A null link site clears the copy.
void CHtmlReport::set_site_manager(const CSiteManager* manager, const CFileURLSite* link_site)
{
    m_manager = manager;
    if (link_site != nullptr)
        m_link_site = *link_site;
    else
        m_link_site.reset();
}

// Writes one section: reads its template, collects its rows if a manager is set, and writes the
// list. The template comes first, so an unreadable one stops the section before the collecting
// work.
bool CHtmlReport::write_section(Section section, CError& status)
{
    using Collector = void (*)(CHtmlReport&, const CSiteManager&, const CFileURLSite*);
    // Indexed by section, so the order must be that of the Section values, just as in the table of
    // sections.
    static constexpr Collector kCollectors[kSectionCount] = {
        collect_broken_section, collect_pages_with_broken_section, collect_slow_section,
        collect_tessal_section, collect_perm_moved_section,        collect_orphans_section,
        collect_viruses_section};
    std::string text;
    if (!read_named_template(kSections[section].template_name, text))
    {
        status.set(CError::kFileError, "CHtmlReport", "write_section", "UNKNOWN");
        return false;
    }
    if (m_manager != nullptr)
        kCollectors[section](*this, *m_manager, m_link_site ? &*m_link_site : nullptr);
    write_list_of(section, text, status);
    return status.ok();
}

void CHtmlReport::write_list_of(Section section, std::string& template_text, CError& status)
{
    const CSectionInfo& info = kSections[section];
    CListSpec spec;
    spec.first_page = info.page;
    spec.marker = info.marker;
    spec.first_column = info.first_column;
    spec.empty_text = report_string(info.empty_text);
    // An empty virus list means something else when no scan was made, so the page says that
    // instead of reporting that nothing was found.
    if (section == kViruses && !m_site.virus_scan_done)
        spec.empty_text = format_text(report_string(6106), {kProductName, kProductName});
    write_list_pages(template_text, spec, m_rows[section], status);
}

bool CHtmlReport::folder_allowed()
{
    // Reports may not be written onto the managed site's own server; the user picks another
    // place (the report options) or gives up, and then nothing is deleted or written.
    while (m_site.managed_site &&
           m_host.is_on_server_share(m_folder + "/", m_site.managed_server_address))
    {
        std::string chosen = m_folder;
        // The user's choice is tested again by the loop. Until it is accepted, m_folder keeps its
        // old value, so giving up changes nothing.
        if (!m_host.choose_other_folder(format_text(report_string(933), {kProductName}),
                                        report_string(6081), chosen))
            return false;
        m_folder = chosen;
    }
    return true;
}

// Runs the whole report and returns whether all of it was written. After the first failure no
// further page is started, but the progress display is still closed and the status kept in
// m_status.
bool CHtmlReport::generate(const CSiteManager* manager)
{
    CError status;
    if (manager != nullptr && manager != m_manager)
        set_site_manager(manager, m_link_site ? &*m_link_site : nullptr);
    // One time for the whole run, so all pages show the same; a fixed time, when set, takes the
    // place of the clock.
    generated_time =
        m_fixed_time != 0 ? m_fixed_time : static_cast<std::int64_t>(std::time(nullptr));
    // The lists are collected afresh, each after the ones it depends on.
    if (m_manager != nullptr)
    {
        broken_nodes.clear();
        html_pages_found = all_nodes = 0;
    }
    // Comes before the progress display and before the deletion, so that a refusal leaves an
    // existing report untouched.
    if (!folder_allowed())
        return false;
    // Three main pages, one step for the object pages if they are on, and one for each section
    // that is on: all seven sections with object pages make 11.
    int steps = 3 + (object_pages_on != 0 ? 1 : 0);
    for (int on : m_on)
        steps += on != 0 ? 1 : 0;
    m_host.open_progress(report_string(6081), report_string(6080));
    m_host.set_progress_range(steps);
    // Old pages go before the new ones are written; afterwards, a shorter list would leave
    // follow-on pages of the last run behind.
    delete_old_pages();
    written_pages.clear();
    m_page_error.reset();
    copy_header_image();
    copy_stat_images();
    // Not the order of the Section values: slow pages come before the pages with broken links.
    for (Section section :
         {kBroken, kSlow, kPagesWithBroken, kTessal, kPermMoved, kOrphans, kViruses})
    {
        if (!section_on(section) || (section != kBroken && !status.ok()))
            continue;
        write_section(section, status);
        m_host.step_progress();
    }
    if (object_pages_on != 0 && status.ok())
    {
        // Runs after the sections, because the lists decide which objects have an entry in
        // object_pages.
        write_properties_pages(m_manager, status);
        m_host.step_progress();
    }
    if (status.ok())
    {
        write_summary_page(status);
        m_host.step_progress();
    }
    if (status.ok())
    {
        // Passes the full number of planned steps, from which the problem page tells whether there
        // is anything to list.
        write_problem_page(steps, status);
        m_host.step_progress();
    }
    if (status.ok())
    {
        write_site_page(status);
        m_host.step_progress();
    }
    // Shown just after complete success, so the user is not led to a summary with missing pages.
    if (status.ok())
        open_report();
    m_host.close_progress();
    m_status = status;
    return status.ok();
}

int CHtmlReport::open_report()
{
    m_host.show_page(join(m_folder, "summary.htm"));
    return 1;
}
