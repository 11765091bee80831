// list_export.h: a list's rows written to a file, as an HTML page with one table or as
// comma-separated text; the List View hands over what it shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

/// The rows of a list as shown: the titles of the shown columns and each row's cell texts, both
/// in display order.
struct CExportTable
{
    struct Row
    {
        std::vector<std::string> cells;
        bool selected = false;
        /// Above 1,000,000,000 for a folder's default page, whose link is its folder.
        std::uint64_t item_data = 0;
    };
    std::vector<std::string> titles;
    std::vector<Row> rows;
};

/// Told the percentage done (row index * 100 / row count + 1) whenever it changes.
using ExportProgress = std::function<void(int percent)>;

/// Comma-separated text: the caption line, the column titles, then one line per row with every
/// cell quoted (inner quotes doubled, at most 299 characters kept), each followed by ",", and
/// the "Created by" line. A cell that starts with "=", "+", "-", "@", a tab or a CR gets a
/// leading apostrophe, so that a spreadsheet shows it as text instead of running it. False
/// when a row's line end could not be written.
bool export_csv(std::FILE* file, const std::string& caption, const std::string& site_address,
                bool selected_only, const CExportTable& table, const ExportProgress& progress,
                std::int64_t now);
/// An HTML page with one table: a heading row, the titles, one row per list row; the "Path"
/// column links to its file. Every text is escaped and every link attribute-encoded. False when
/// a row's start or the closing text could not be written.
bool export_html(std::FILE* file, const std::string& caption, const std::string& site_address,
                 bool selected_only, const CExportTable& table, const ExportProgress& progress,
                 std::int64_t now);

enum class ExportFormat
{
    Html,
    Csv,
    None
};
/// The writer a file name asks for, by its extension in any case: "htm" and "html" HTML, "csv"
/// comma-separated text, anything else none (the export then fails).
ExportFormat export_format_of(const std::string& path);

/// The export command's work once its file is chosen: runs the writer the extension names and
/// puts the result at path in one step (a temporary file renamed over it). 0 on success; else
/// the number of the message to show: 335 when the file cannot be made in its folder, 336 when
/// the extension names no writer (refused before any existing file is touched) or writing
/// failed (an existing file then stays as it was).
int export_list_to_file(const std::string& path, const std::string& caption,
                        const std::string& site_address, bool selected_only,
                        const CExportTable& table, const ExportProgress& progress,
                        std::int64_t now);
