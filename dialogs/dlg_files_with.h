// dlg_files_with.h: the "Files With" window: the modeless, resizable list of the files a global
// find or replace found, with the hits in each and the totals. From it a file is opened in the
// Source View, and after a global replace every listed file is replaced at once.
#pragma once

#include "document/global_find.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxImageList;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

/// What the window's buttons ask of the program.
struct CFilesWithActions
{
    /// Edit File or View File (or a double click) on a listed file.
    std::function<void(const std::string& path, CFindResults& results)> open_file;
    /// Replace All over the listed files; true when the run ended normally.
    std::function<bool(CFindResults& results)> replace_all;
};

class CDlgFilesWith final : public wxDialog
{
public:
    /// Placed at Settings\GlobalDisplayDialog (Left, Top, Width, Height; 25, 75, 400, 300).
    CDlgFilesWith(wxWindow* parent, CFindResults results, CFilesWithActions actions);
    ~CDlgFilesWith() override;

    /// Marks the file visited and rebuilds the rows with its row selected.
    void add_file(const std::string& path);
    /// Rebuilds the rows from the results (in their order) and selects the row of name, else
    /// the first.
    void refresh(const std::string& name);
    /// The row builder; returns the total of the hits.
    std::int64_t fill_list(const std::string& name);

    CFindResults& results() { return m_results; }
    wxListCtrl* list() const { return m_list; }
    wxButton* edit_button() const { return m_edit; }
    wxButton* replace_all_button() const { return m_replace_all; }
    wxButton* close_button() const { return m_close; }
    std::string total_files_text() const;
    std::string total_hits_text() const;
    /// The rows' texts in the order shown: path, hits, whether ticked.
    struct CRow
    {
        std::string path;
        std::string hits;
        bool ticked = false;
    };
    std::vector<CRow> rows() const;
    /// A click on a column's header: sorts by it, each click reversing the last direction.
    void sort_by_column(int column);
    /// The selected row's path; empty when none.
    std::string selected_path() const;
    /// Edit File: opens the selected row's file.
    void open_selected();
    /// Replace All: replaces in the files not yet replaced, then rebuilds the rows.
    void replace_all();

private:
    void place_controls();

    CFindResults m_results;
    CFilesWithActions m_actions;
    std::unique_ptr<wxImageList> m_images;
    std::string m_selected_file;
    wxButton* m_close = nullptr;
    wxStaticText* m_total_files = nullptr;
    wxStaticText* m_total_hits = nullptr;
    wxButton* m_edit = nullptr;
    wxButton* m_replace_all = nullptr;
    wxListCtrl* m_list = nullptr;
    wxStaticText* m_files_label = nullptr;
    wxStaticText* m_hits_label = nullptr;
};
