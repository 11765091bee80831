// list_rows.h: the texts of the List View's rows, made from the link graph, the deployment tree
// and the site's check settings. No wx: the list's fill worker calls them on its own thread and
// hands the texts to the control on the user-interface thread.
#pragma once

#include "document/list_column_layout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CGraphNode;
class CSiteInfo;
class CSiteManager;

/// The texts of one row by logical column; columns a row does not fill stay empty.
using ListRowCells = std::array<std::string, kListColumnCount>;

/// What the row builders read of the open site.
struct CListRowContext
{
    const CSiteManager* manager = nullptr;
    /// The document's copy of the site's checks (CheckLinks, CheckOrphans ...), slow-page
    /// threshold and first-connection time.
    const CSiteInfo* site = nullptr;
    /// Whether a logical column is shown in the current kind; every column when unset.
    std::function<bool(int column)> shown;
};

/// One row: its first-column text (the path, or a Tessal row's text), its image and its cells.
struct CListRow
{
    std::string text;
    int image = 0;
    ListRowCells cells;
};

/// The file-name text of a path: the part after its last "/" (backslashes count as slashes),
/// without its query, except a Domino field element's "?OpenElement&FieldElemFormat=" query;
/// empty for an address that ends at its host name.
std::string list_display_name(std::string_view path);

/// The Filename and Extension columns of a path, when shown: the file name and its extension,
/// "***" when empty; the link-only schemes have no extension.
void fill_name_columns(std::string_view path, const CListRowContext& context, ListRowCells& cells);

/// The texts of columns 1 to 23 that are shown. Sizes, dates, image sizes, speeds and the virus
/// text are the values of a found internal file only; others show "n/a" there.
ListRowCells fill_row_columns(const CGraphNode& node, const CListRowContext& context);

/// The plain row's image: 4 broken, 16 marked for deployment, 5 type 19, 6 unchecked; with
/// active_content the Quorset image (7 none, 8 recorded entries, 9 flagged, 10 both); else 0.
int plain_row_image(const CGraphNode& node, const CListRowContext& context, bool active_content);

/// The All Problems rows of a node: one per problem the site's checks look for, with its
/// Defect and Defect Information texts. False when the site manager no longer knows the
/// page whose broken links are asked for (the fill then ends).
bool problem_rows(const CGraphNode& node, const CListRowContext& context,
                  std::vector<CListRow>& rows);

/// The Tessal rows of a node, in its results' order, each with the Type and Value columns.
/// Without failed_only, every result of the page's own rules; with it, only failed results, the
/// failed global ones among them, and from the first global one on the row text carries
/// "GLOBAL  " in front.
std::vector<CListRow> tessal_rows(const CGraphNode& node, bool failed_only);
/// One row per site-wide Tessal rule, each with the text "GLOBAL  ".
std::vector<CListRow> global_tessal_rows(const CSiteManager& manager);
