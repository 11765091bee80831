// dlg_export.h: the export file dialog: the file dialog with an "Export selected files" box
// below its own controls.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <string>

class wxCheckBox;
class wxWindow;

/// The part added below the file dialog's controls: an empty text, the "Export selected files"
/// box and a Help button. A click on the box flips the owner's export-selected flag.
class CExportFilesExtra final : public wxPanel
{
public:
    CExportFilesExtra(wxWindow* parent, int& export_selected, bool allow_selected);
    wxCheckBox* check_box() const { return m_check; }
    /// A click on the box: the flag flips between 0 and 1.
    void on_check();

private:
    int& m_export_selected;
    wxCheckBox* m_check = nullptr;
};

class CDlgExportFiles
{
public:
    /// filter is the file-type list in the form "Label|*.ext|...||"; the default extension and
    /// file name start the dialog.
    CDlgExportFiles(bool open, std::string default_extension, std::string file_name,
                    std::string filter, wxWindow* parent);

    /// 0 disables the "Export selected files" box.
    void set_allow_selected(bool allow) { m_allow_selected = allow ? 1 : 0; }
    int allow_selected() const { return m_allow_selected; }
    int export_selected() const { return m_export_selected; }
    /// The chosen file type, 1-based.
    void set_filter_index(int index) { m_filter_index = index; }
    int filter_index() const { return m_filter_index; }
    void SetTitle(const wxString& title) { m_title = title; }
    /// Shows the dialog: wxID_OK or wxID_CANCEL. After OK, path() is the chosen file (native).
    int run();
    const std::string& path() const { return m_path; }
    /// Makes the extra part for a parent (what the file dialog does when it opens).
    CExportFilesExtra* create_extra(wxWindow* parent);

    /// Answers a test gives instead of showing the dialog: it may set the path, the type and
    /// the flag, and returns wxID_OK or wxID_CANCEL.
    using Answer = std::function<int(CDlgExportFiles&)>;
    static void set_answer_for_testing(Answer answer);
    void set_path(std::string path) { m_path = std::move(path); }
    void set_export_selected(int flag) { m_export_selected = flag; }

private:
    bool m_open;
    std::string m_default_extension;
    std::string m_file_name;
    std::string m_filter;
    wxWindow* m_parent;
    wxString m_title;
    int m_filter_index = 1;
    std::string m_path;
    int m_export_selected = 0;
    int m_allow_selected = 1;
};
