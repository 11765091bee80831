// shared_dialogs.h: small dialogs and controls that many windows share: the one-field input
// dialog, the details text with printing, the offer of the monitor program, the program's file
// dialog that remembers folders, the property sheet, a link text and a picture control.
#pragma once

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/propdlg.h>
#include <wx/stattext.h>

#include <functional>
#include <string>

class wxTextCtrl;

/// One text field with a prompt. The caller sets the members, runs DoModal and reads value
/// after wxID_OK.
class CDlgInput final : public wxDialog
{
public:
    explicit CDlgInput(wxWindow* parent);
    int DoModal();
    /// OK pressed: false (the dialog stays) when the value is empty and an empty-value message
    /// is set; the message is shown then.
    bool press_ok();

    bool cancel_disabled = false;
    std::string value;
    std::string prompt;
    std::string caption;
    std::string empty_value_message;

private:
    void build();
    wxTextCtrl* m_edit = nullptr;
    wxStaticText* m_prompt = nullptr;
};

/// A read-only text with OK and Print; Print hands the text and its title to print.
class CDlgDetails final : public wxDialog
{
public:
    CDlgDetails(wxWindow* parent, std::string text,
                std::function<void(const std::string& text, const std::string& title)> print);
    /// The Print button: the title is string 909 with the product's name.
    void press_print();
    const std::string& print_title() const { return m_print_title; }

private:
    std::string m_text;
    std::string m_print_title;
    std::function<void(const std::string&, const std::string&)> m_print;
};

/// The offer to start the monitor program when the main window closes: 2 for Yes, 1 for No.
/// Enter and Esc both answer No: a key that dismisses never starts a program.
class CDlgMonitorOffer final : public wxDialog
{
public:
    explicit CDlgMonitorOffer(wxWindow* parent);
    static constexpr int kNo = 1;
    static constexpr int kYes = 2;
};

/// The program's file dialog: the first one of a run starts in the program's folder
/// (Settings\AppPath); the folder of a chosen file is kept as Settings\LastDirLocation.
class CQXFileDialog final : public wxFileDialog
{
public:
    /// filter in the form "Label|*.ext|All files (*.*)|*.*||".
    CQXFileDialog(bool open, const std::string& default_extension, const std::string& file_name,
                  long style, const std::string& filter, wxWindow* parent);
    ~CQXFileDialog() override;
    void set_initial_folder(std::string folder);
    /// The first-use flag goes back to its start (tests).
    static void reset_first_use_for_testing();
};

/// The program's property sheets, with the caption's help button.
class CVordaPropSheet : public wxPropertySheetDialog
{
public:
    CVordaPropSheet(const std::string& caption, wxWindow* parent);
};

/// A text that opens its target (or its own text) with the user's program when clicked, in
/// the link colour and then the visited one.
class CHyperlinkStatic final : public wxStaticText
{
public:
    CHyperlinkStatic(wxWindow* parent, int id, const std::string& text);
    void set_target(std::string target) { m_target = std::move(target); }
    bool is_visited() const { return m_visited; }
    /// The click: true when the target was handed to a program.
    bool click();

private:
    std::string m_target;
    bool m_visited = false;
};
