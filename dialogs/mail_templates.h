// mail_templates.h: the mail templates of the Send Mail dialog and the hand-off of a message to
// the desktop's mail program, without a window.
//
// A template is a "*.txt" file of 1 to 10,239 bytes: line 1 "TEMPLATE:" and the display name,
// line 2 a five-character tag and the description, line 3 an eight-character tag and the
// subject, line 4 on the body, whose first five characters are a tag. The body's first
// "%files%" (else its first "%FILES%") stands for the list of files.
#pragma once

#include <string>
#include <vector>

/// The folder of the mail templates shipped with the program.
std::string mail_template_folder();

struct CMailTemplateEntry
{
    std::string name; // the display name
    std::string path;
};

/// The templates of the folder, by display name (files that are not templates left out).
std::vector<CMailTemplateEntry> list_mail_templates(const std::string& folder);

/// A template's description (line 2 from its sixth character). False when the file cannot be
/// read or is not a template any more.
bool read_mail_description(const std::string& path, std::string& description);

/// The subject and the body of a template, with the file list in place of its placeholder.
/// False when the file cannot be read or is not a template any more.
bool read_mail_message(const std::string& path, const std::string& file_list, std::string& subject,
                       std::string& body);

/// The argument vector of xdg-email for a message: the subject, the body and each attached
/// file as arguments of their own, never one command line for a shell.
std::vector<std::string> xdg_email_arguments(const std::string& subject, const std::string& body,
                                             const std::vector<std::string>& attachments);

/// How a message leaves: through xdg-email, by the clipboard and the configured mail program,
/// or not at all because no mail program is configured.
enum class MailRoute
{
    XdgEmail,
    MailProgram,
    NoMailProgram,
};
/// The route for the settings: Settings\UseMapi (default 1) asks for the desktop's hand-off,
/// which needs xdg-email on the PATH; otherwise Settings\MailReader names the mail program.
MailRoute mail_route();
