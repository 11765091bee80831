// dlg_continue_next_file.h: the question after replacing in one file of a global replace:
// the number of replacements made, the next file, and whether to save the file first.
#pragma once

#include <functional>
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxStaticText;

class CDlgContinueNextFile final : public wxDialog
{
public:
    explicit CDlgContinueNextFile(wxWindow* parent);

    /// The file offered next; empty when none is left.
    void set_next_file(const std::string& file) { m_next_file = file; }
    /// The count text: n followed by " Replacement(s) made".
    void set_replacement_count(int count);
    /// wxID_OK for Yes (or OK when no file is left), wxID_CANCEL for No or the close box. The
    /// save box's state is stored as FindReplace\SaveChanges either way.
    int DoModal();
    /// Whether the file is to be saved before going on.
    bool save_flag() const { return m_save != 0; }

    /// The label as it fits its width: "Next File: " and the file, or "Next File: ..." and
    /// the file's end when it is too long for width (measured by text_width).
    static std::string fitted_label(const std::string& file, int width,
                                    const std::function<int(const std::string&)>& text_width);

    wxStaticText* label() const { return m_label; }
    wxStaticText* question() const { return m_question; }
    wxStaticText* count_text() const { return m_count; }
    wxCheckBox* save_box() const { return m_save_box; }
    wxButton* yes_button() const { return m_yes; }
    wxButton* no_button() const { return m_no; }
    wxButton* ok_button() const { return m_ok; }

private:
    void prepare();
    void close_with(int id);

    std::string m_next_file;
    std::string m_count_text;
    int m_save = 1;
    wxStaticText* m_question = nullptr;
    wxStaticText* m_label = nullptr;
    wxStaticText* m_count = nullptr;
    wxCheckBox* m_save_box = nullptr;
    wxButton* m_yes = nullptr;
    wxButton* m_no = nullptr;
    wxButton* m_ok = nullptr;
};
