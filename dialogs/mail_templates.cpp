// mail_templates.cpp: templates are read whole (they are small) and parsed by lines.
#include "dialogs/mail_templates.h"

#include "engine/storage/site_folders.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
// Finds the mail templates in a folder, takes their parts out by line number and fixed offset, and
// decides how a finished message leaves. Files are read through one gate, read_template, which
// loads the whole file and refuses whatever is not a template. The listing hands out paths, and
// the description and message readers open the file again by path, so a template deleted or
// changed after the listing makes them return false.
constexpr std::uintmax_t kMaxTemplateBytes = 10239;
constexpr std::string_view kTemplateTag = "TEMPLATE:";

// On false, content may already hold the refused file's text, so callers use it only after true.
bool read_template(const std::string& path, std::string& content)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // A failed size query, an empty file and one of 10,240 bytes or more are refused before
    // anything is loaded.
    if (ec || size < 1 || size > kMaxTemplateBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that grew or shrank after the size query is refused. The count matches only because
    // binary mode leaves line ends as they are.
    if (in.bad() || content.size() != size)
        return false;
    // Content shorter than the tag compares unequal without an error, and the case of the tag
    // counts.
    return content.compare(0, kTemplateTag.size(), kTemplateTag) == 0;
}

// substr throws when the position lies past the end; the test turns a line that is too short into
// an empty string.
std::string from(std::string_view text, std::size_t position)
{
    return position < text.size() ? std::string(text.substr(position)) : std::string();
}
} // namespace

std::string mail_template_folder()
{
    return resource_folder() + "/plexarium/mail";
}

std::vector<CMailTemplateEntry> list_mail_templates(const std::string& folder)
{
    std::vector<CMailTemplateEntry> out;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty list; an error on the way ends the
    // loop and keeps the entries found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
    {
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".txt")
            continue;
        std::string content;
        if (!read_template(file.string(), content))
            continue;
        // The name ends at the line's end, a line feed alone included: a file written here
        // has no carriage returns, and its name would otherwise run on to the end.
        const std::size_t name_end = content.find_first_of("\r\n");
        // With "TEMPLATE:Offer" and a line end, name_end is 14 and the tag 9 long, so 5
        // characters, "Offer", are taken.
        out.push_back({content.substr(kTemplateTag.size(), name_end == std::string::npos
                                                               ? std::string::npos
                                                               : name_end - kTemplateTag.size()),
                       file.string()});
    }
    // The path breaks ties, so templates with the same display name keep a fixed order.
    std::sort(out.begin(), out.end(),
              [](const CMailTemplateEntry& a, const CMailTemplateEntry& b)
              { return a.name != b.name ? a.name < b.name : a.path < b.path; });
    return out;
}

bool read_mail_description(const std::string& path, std::string& description)
{
    std::string content;
    if (!read_template(path, content))
        return false;
    const std::vector<std::string_view> lines = text_lines(content);
    // A template of one line still counts as read; its description is empty.
    description = lines.size() > 1 ? from(lines[1], 5) : std::string();
    return true;
}

bool read_mail_message(const std::string& path, const std::string& file_list, std::string& subject,
                       std::string& body)
{
    std::string content;
    if (!read_template(path, content))
        return false;
    const std::vector<std::string_view> lines = text_lines(content);
    subject = lines.size() > 2 ? from(lines[2], 8) : std::string();
    body.clear();
    for (std::size_t i = 3; i < lines.size(); ++i)
        body.append(lines[i]).append("\n");
    body = from(body, 5);
    std::size_t place = body.find("%files%");
    if (place == std::string::npos)
        place = body.find("%FILES%");
    // Both spellings are 7 characters long. One place is replaced and the result is not searched
    // again, so a placeholder inside file_list stays as text.
    if (place != std::string::npos)
        body.replace(place, 7, file_list);
    return true;
}

std::vector<std::string> xdg_email_arguments(const std::string& subject, const std::string& body,
                                             const std::vector<std::string>& attachments)
{
    std::vector<std::string> args = {"xdg-email", "--utf8", "--subject", subject, "--body", body};
    for (const std::string& file : attachments)
    {
        args.push_back("--attach");
        args.push_back(file);
    }
    return args;
}

MailRoute mail_route()
{
    // With UseMapi on but xdg-email not found, the choice falls through to the configured mail
    // program.
    if (app_profile().get_int("Settings", "UseMapi", 1) != 0 &&
        !find_program_on_path("xdg-email").empty())
        return MailRoute::XdgEmail;
    if (!app_profile().get_string("Settings", "MailReader").empty())
        return MailRoute::MailProgram;
    return MailRoute::NoMailProgram;
}
