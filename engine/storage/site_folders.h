// site_folders.h: where each site keeps its data between readings (the site-settings folder and
// one folder per site), the numbered-file scheme that maps an address to one file of a folder,
// the Tessal files, and the scratch folders ("Undo", "Local") of one site manager.
//
// Every path here is in the model's drive form ("C:\home\ann\..."; "\" and "/" both separate);
// the file system is reached through to_native_path.
#pragma once

#include "core/assertion_node.h"
#include "core/error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The Tessals of one page, in file order.
using TessalList = std::vector<std::unique_ptr<CAssertionNode>>;

// ---- The site-settings folder and the site's folder ------------------------------------------
//
// Two process-wide values: the site-settings folder (ends in "\") and the current site's folder
// name below it. They are written on the user-interface thread while no reading thread runs and
// read afterwards without a lock. The site's folder is the settings folder followed directly by
// the name, so for a managed site (name empty) it is the settings folder itself.

/// Site-settings folder = the user's data folder + "\SiteInfo\" (created later, with the first
/// site folder). False, and the folder unset, when the data folder cannot be had.
bool init_site_info_folder();
/// Site-settings folder = folder, unchanged (a managed site: its root + "Config").
void set_site_info_folder(std::string_view folder);
std::string site_info_folder();
/// Site-settings folder = this process's temporary folder + "SiteInfo\".
bool use_temp_site_info_folder();
void reset_site_folder_name();
/// The current site's folder name.
std::string current_site_folder_name();
/// The current site's folder: settings folder + name; empty while the settings folder is unset.
std::string site_folder();
/// The current site's Tessal folder: site_folder() + "\Tessal"; empty while unset.
std::string tessal_folder();

/// The folder name of an address: its length in bytes (modulo 100 above 99) as two digits,
/// then the decimal sum of its bytes taken as signed 8-bit values ("abc" gives "03294").
std::string site_folder_name(std::string_view address);

/// Chooses the current site's folder for the address (backslashes turned into slashes): the
/// first of the names of address, "0" + address, "1" + address, ... whose "name.txt" is missing
/// or holds exactly this address; then writes "name.txt" with the address (no line end).
/// False, with err saying why, when the settings folder is unset or the marker cannot be
/// written.
bool select_site_folder(std::string_view address, CError& err);

/// Reads a whole file (model path) of at most limit bytes into content. False when it cannot
/// be opened or read, or is larger (errno EFBIG); errno says why.
bool read_whole_file(const std::string& model_path, std::uintmax_t limit, std::string& content);
/// The lines of a text, each without its LF or CR LF; a final line end adds no empty line.
std::vector<std::string_view> text_lines(std::string_view content);

// ---- Numbered files ------------------------------------------------------------------------
//
// A key address maps to the files stem.000, stem.001, ... of a folder, stem being the folder +
// "\" + site_folder_name(key); numbers below 100 have three digits, larger ones are written
// plainly ("100", "1000"). A family stays dense, and each file's first line is its full key.

/// stem + "." + the number in the scheme's form.
std::string numbered_file_path(std::string_view stem, std::uint64_t number);
/// Splits path into its stem and number: every digit after the last "." counts. False when
/// the path has no number there.
bool split_numbered_path(std::string_view path, std::string& stem, std::uint64_t& number);
/// The file of the family of key in folder whose first line is exactly key (found true), or
/// the first free number of the family (found false).
std::string find_numbered_file(std::string_view folder, std::string_view key, bool& found);
/// The first number of key's family in folder that does not exist, whatever the files hold.
std::string next_free_numbered_file(std::string_view folder, std::string_view key);
/// Closes the gap that removing the numbered file at path left: each following file of the
/// family moves down by one, up to the first missing number. False, with err, when a move
/// failed (the family then has a gap there).
bool rename_numbered_file(const std::string& path, CError& err);

// ---- Tessal files --------------------------------------------------------------------------
//
// A Tessal file holds, each line ended by CR LF, the page address, then one line per Tessal:
// the flag word in decimal, a comma and the text in double quotes; a double quote before the
// text's first "?" is written %22. The global Tessals of a site are one more such file whose
// address is the text of string 6230 ("Global Tessals").

/// Empties tessals and reads the page's Tessal file from the current Tessal folder; path is
/// the file found, or the first free numbered path when the page has none (tessals then stays
/// empty). False, with err, when the Tessal folder is unset or the page's file cannot be read.
bool load_tessals(std::string_view page_address, TessalList& tessals, std::string& path,
                  CError& err);
/// Empties tessals and reads the Tessal file at path: returns its address line and appends its
/// Tessals. Empty, with err, when the file cannot be read or is too large to be ours.
std::string read_tessal_file(const std::string& path, TessalList& tessals, CError& err);
/// Writes the page's Tessals to path (its folders created first), replacing the file whole.
/// With no Tessals the file is removed and the family closed up (rename_numbered_file). False,
/// with err, when the file could not be written or removed.
bool write_tessal_file(const std::string& path, std::string_view page_address,
                       const TessalList& tessals, CError& err);
/// The page's Tessal file in the current Tessal folder, or the first free numbered path.
/// False while the Tessal folder is unset.
bool find_tessal_file(std::string_view page_address, std::string& path);
/// The first free numbered path of the page's family in the current Tessal folder.
bool next_free_tessal_file(std::string_view page_address, std::string& path);
/// Deletes every file of the current Tessal folder (names beginning with "." stay). False, with
/// err, at the first that cannot be deleted.
bool clear_tessal_folder(CError& err);
/// rename_numbered_file for a Tessal file.
bool rename_tessal_file(const std::string& path, CError& err);

// ---- Deleting trees ------------------------------------------------------------------------

/// Deletes what the pattern (a folder followed by "\*.*") holds, recursively, then the folder
/// unless keep_folder. Names beginning with "." are never deleted, so a folder holding one
/// stays and the result is false. A symbolic link is removed, never followed. False, with err,
/// at the first entry that cannot be deleted; what was deleted before stays deleted.
bool delete_tree(std::string_view pattern, bool keep_folder, CError& err);
/// Deletes the named report pages in folder: plain file names (no separator, not "." or "..")
/// whose extension begins with "htm"; a name that does not exist is skipped. False, with err,
/// at the first that cannot be deleted.
bool delete_report_pages(std::string_view folder, const std::vector<std::string>& names,
                         CError& err);

// ---- Scratch folders of one site manager -----------------------------------------------------

/// The "Undo" and "Local" folders of one site manager: below this process's own temporary
/// folder, in a subfolder of this object alone, so neither another process nor another
/// document's site manager can delete them. Deleted with the object. UI thread.
class CScratchFolders
{
public:
    CScratchFolders();
    ~CScratchFolders();
    CScratchFolders(const CScratchFolders&) = delete;
    CScratchFolders& operator=(const CScratchFolders&) = delete;

    /// This object's folder ("...\Scratch<n>\"); empty when the temporary folder is unusable.
    const std::string& root() const { return m_root; }
    /// root() + "Undo" and root() + "Local".
    std::string undo_folder() const;
    std::string local_folder() const;
    /// Where the undo copy of a site file (or folder) lies: the undo folder + its path below the
    /// site's start root, with backslashes. False for a path outside the start root or holding
    /// a ".." segment.
    bool undo_path_of(std::string_view site_path, std::string& undo_path) const;

    /// Copies the site file over its undo copy, creating the folders first. False, with err,
    /// when the copy could not be made: the operation that needed it must not go on.
    bool save_to_undo(std::string_view site_file_path, CError& err);
    /// Restores a file, or a folder (a site path with a leading blank) with everything below
    /// it, from its undo copy, appending each restored site path (folders with their blank) to
    /// restored. Undo copies are removed as they are restored. An entry that cannot be restored
    /// does not stop the others; false, with err naming the first such entry.
    bool restore_from_undo(std::string_view site_path, std::vector<std::string>& restored,
                           CError& err);
    /// Deletes the undo and local folders of this object.
    void clear_undo_and_local();

private:
    std::string m_root;
};
