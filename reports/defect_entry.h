// defect_entry.h: selected pages or files and their problems written up as a defect (a headline
// and a description), and the defect handed to the partner's defect entry program.
//
// The program is started with an argument vector, never through a shell: the headline goes as
// one argument "/D<headline>" and the description as one argument "/N<description>", so no text
// from the site (a path "-x", a quote, a line break) can become an option or a command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The defect kind of a list of the List View (its list number): 0 files not found, 1 pages
/// with broken links, 2 orphans, 3 slow pages, 4 viruses, 5 moved pages, 6 failed Tessals,
/// 7 any other list (and a defect started outside the List View).
int list_defect_kind(int list);
constexpr int kDefectKindOther = 7;

/// A defect ready to hand over.
struct CDefectText
{
    std::string headline;
    std::string description;
};

/// One failed Tessal of a page.
struct CDefectTessal
{
    std::int32_t flags = 0; // the Tessal's flag word, shown as describe_flags gives it
    std::string rule;       // the rule text
    bool global = false;
};

/// What the document knows about one page or file, as the single-file defect uses it.
struct CDefectFacts
{
    std::string path;                          // backslashes are turned into slashes
    bool broken_link = false;                  // a link target that was not found
    std::vector<std::string> referenced_by;    // the pages that link to the path
    std::vector<std::string> broken_targets;   // the page's links that are broken
    std::int64_t inbound_links = 0;            // how many links point at the path
    bool starting_page = false;                // the site's starting page
    bool slow = false;                         // the slow-page test found it slow
    int element_type = 0;                      // the element's type
    std::int64_t total_page_size = 0;          // the page with its parts, in bytes
    std::string virus;                         // the virus name; empty when not infected
    bool moved = false;                        // the page has moved permanently
    std::vector<CDefectTessal> failed_tessals; // in stored order
};

/// The defect about one page or file: each of its problems adds a paragraph, in the order
/// broken link, broken links on the page, orphan, slow page, virus, moved, failed Tessals; two
/// or more make the headline "Multiple Defects"; none gives "Enter Defect Here".
CDefectText single_file_defect(const CDefectFacts& facts);

/// The defect about several paths (or none): the headline and opening of the kind, then each
/// path on its own line.
CDefectText multiple_file_defect(int kind, const std::vector<std::string>& paths);

/// The profile section and value of the defect entry program's path.
inline constexpr const char* kDefectProgramSection = "Software\\Vorda\\";
inline constexpr const char* kDefectProgramValue = "Defect Entry Exe";
/// The configured program path ("Defect Entry Exe"); empty when the program is not set up.
std::string defect_program_path();

/// The argument vector of the defect entry program: the program, "/D" + headline, "/N" +
/// description.
std::vector<std::string> defect_program_arguments(const std::string& program,
                                                  const CDefectText& defect);

/// Starts the configured program (a full path; model or native form) in its own folder with
/// the defect, without waiting for it. False, with message holding the "unable to launch"
/// text, when no program is configured or it cannot be started.
bool hand_defect_to_program(const CDefectText& defect, std::string& message);
