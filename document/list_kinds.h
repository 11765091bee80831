// list_kinds.h: the List View's 48 lists: their captions, the columns each hides, how its rows
// are built and which elements it collects. No wx: the fill worker collects on its own thread.
#pragma once

#include "engine/graph/graph_node.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CSiteInfo;
class CSiteManager;

/// The number of list kinds; kinds are 0 to 47.
constexpr int kListKindCount = 48;
constexpr int kKindAllFilesAndLinks = 0;
constexpr int kKindAllFiles = 1;
constexpr int kKindHTMLPages = 2;
constexpr int kKindOrphanFiles = 3;
constexpr int kKindPagesWithBrokenLinks = 4;
constexpr int kKindActiveContent = 11;
constexpr int kKindSlowPages = 12;
constexpr int kKindViruses = 13;
constexpr int kKindMovedPages = 14;
constexpr int kKindNetDataPages = 15;
constexpr int kKindAddedFiles = 21;
constexpr int kKindModifiedFiles = 22;
constexpr int kKindDeletedFiles = 32;
constexpr int kKindLinksNotFound = 39;
constexpr int kKindAllProblems = 44;
constexpr int kKindBrokenLinkDetails = 45;
constexpr int kKindTessals = 46;
constexpr int kKindFailedTessals = 47;

/// Row modes: how the fill worker turns the collected elements into rows.
constexpr int kRowsLinkingPages = 0x01; // the pages that link to each collected target
constexpr int kRowsActiveContent = 0x02;
constexpr int kRowsTessals = 0x04;
constexpr int kRowsFailedOnly = 0x08; // with kRowsTessals
constexpr int kRowsProblems = 0x10;
constexpr int kRowsPaths = 0x20; // the collected paths, no nodes

/// The list's caption: "All Files", ...; "Unknown List View Type" outside 0 to 47.
std::string list_view_caption(int kind);
/// The row mode of a kind.
int list_row_mode(int kind);

/// The 48 hidden-column masks: bit c set hides column c. local is true for a site whose address
/// does not begin with "http".
std::array<std::uint32_t, kListKindCount> list_kind_masks(bool local);

/// The paths of one section of a change file's text ("[Added]\r\n", "[Deleted]\r\n" or
/// "[Modified]\r\n"), in file order; none when the label is missing.
std::vector<std::string> change_section_paths(std::string_view text, std::string_view label);
/// The paths of a section of the change file; none when the file cannot be read.
std::vector<std::string> load_change_paths(const std::string& change_file, std::string_view label);
/// The change file of the open site: the managed-site report folder's "lvchange.dat"; empty
/// when the site has none.
std::string list_change_file_path(const CSiteInfo& site);

/// The site-wide part of collecting: what a list kind asks of the open site.
struct CListSource
{
    const CSiteManager* manager = nullptr;
    /// The document's copy of the site's checks and slow-page threshold.
    const CSiteInfo* site = nullptr;
    /// The change file of kinds 21, 22 and 32; empty when the site has none.
    std::string change_file;
};

/// Collects the elements of a kind: nodes, or for kind 32 the paths. Runs on any thread; every
/// look-up takes the graph's own locks.
void collect_list_elements(int kind, const CListSource& source, NodeList& nodes,
                           std::vector<std::string>& paths);
