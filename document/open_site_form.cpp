// open_site_form.cpp: the Open Site dialog's rules on its values.
#include "document/open_site_form.h"

#include "core/url.h"
#include "document/plexarium_doc.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

// The "//" is part of the test, so "http:" alone does not count as a scheme here.
bool has_http_scheme(const std::string& text)
{
    return starts_with_no_case(text, "http://") || starts_with_no_case(text, "https://");
}

// A native path for a local address typed in either form.
std::string native_of(const std::string& text)
{
    // A colon as second character marks the drive form: "C:/home/ann" is converted, while
    // "/home/ann" is already native and comes back unchanged.
    if (text.size() >= 2 && text[1] == ':')
        return to_native_path(text);
    std::string native = text;
    return native;
}

// The model's drive form with forward slashes ("C:/home/ann/site/index.html").
std::string model_of(const std::string& native)
{
    std::string model = to_model_path(native);
    to_forward_slashes(model);
    return model;
}

// False as well when stat fails, so a path that does not exist is treated as no folder.
bool is_folder(const std::string& native)
{
    struct stat info
    {
    };
    return !native.empty() && ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A local address names a folder with a "/" at its end, so that its root is the folder itself
// and not the one it lies in.
std::string with_folder_slash(std::string address)
{
    // Only a folder that exists on disk gets the slash. A missing path stays as typed, and a slash
    // already there is not doubled.
    if (!address.empty() && address.back() != '/' && is_folder(native_of(address)))
        address += '/';
    return address;
}

} // namespace

std::string open_site_key(std::string text, int type, int case_sensitive)
{
    to_forward_slashes(text);
    text = trim_blanks(std::move(text));
    if (type == kSiteInternet)
    {
        if (!has_http_scheme(text))
            text.insert(0, "http://");
        normalise_url(text, 0);
    }
    else if (case_sensitive == 0)
        lower_ascii(text);
    return text;
}

// The last dot is sought in the whole path, not just the file name. "/a/site.VPX" passes;
// "/a.vpx/readme" fails because what follows its dot is "vpx/readme", and a path without a dot
// fails too.
bool is_site_map_path(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos &&
           equals_no_case(std::string_view(path).substr(dot + 1), "vpx");
}

// Reading ends at the first empty value, so entries behind a gap would never be seen. The
// numbering must stay contiguous, which add_to_history ensures by rewriting every slot.
std::vector<std::string> read_history(const std::string& list)
{
    std::vector<std::string> entries;
    for (int i = 0; i < kHistorySize; ++i)
    {
        std::string entry = app_profile().get_string("Settings", list + std::to_string(i));
        if (entry.empty())
            break;
        to_forward_slashes(entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The list is read, reordered in memory and written back whole. With A, B, C stored, adding C
// gives C, A, B; with replace_top it gives C, B.
void add_to_history(std::string path, bool replace_top, const std::string& list)
{
    std::vector<std::string> entries = read_history(list);
    to_forward_slashes(path);
    // This is a copy, because the erase and insert below move or remove the element it comes from.
    const std::string old_first = entries.empty() ? std::string() : entries.front();
    // The search runs backwards, so the oldest matching entry is the one found.
    const auto found = std::find_if(entries.rbegin(), entries.rend(),
                                    [&](const std::string& e) { return equals_no_case(e, path); });
    // The base of a reverse iterator lies one element past the one it refers to, hence the
    // std::next: for a match at index 1, found.base() is index 2 and std::next(found).base() is
    // index 1. The oldest entry is dropped only when there was no match, since a removed match has
    // already made room within kHistorySize.
    if (found != entries.rend())
        entries.erase(std::next(found).base());
    else if (entries.size() >= static_cast<std::size_t>(kHistorySize))
        entries.pop_back();
    entries.insert(entries.begin(), path);
    // After the insertion the former first entry stands at index 1. It stays when it equals path,
    // as it is then the same site moved to the top, and an empty list has nothing to replace.
    if (replace_top && !old_first.empty() && !equals_no_case(old_first, path) &&
        entries.size() > 1 && entries[1] == old_first)
        entries.erase(entries.begin() + 1);
    CProfile& profile = app_profile();
    for (int i = 0; i < kHistorySize; ++i)
    {
        const std::string name = list + std::to_string(i);
        // Slots past the end are deleted if they hold something. Otherwise a list that shrank from
        // three entries to two would keep its old third value, and read_history would return it
        // again.
        if (static_cast<std::size_t>(i) < entries.size())
            profile.write_string("Settings", name, entries[static_cast<std::size_t>(i)]);
        else if (!profile.get_string("Settings", name).empty())
            profile.section_key("Settings").delete_value(name);
    }
}

std::vector<std::string> history_of_type(int type)
{
    std::vector<std::string> list;
    for (const std::string& entry : read_history())
    {
        const bool http = starts_with_no_case(entry, "http");
        // Any type other than Internet and local is handled as a site map, and the two local
        // groups are told apart by the "vpx" extension alone.
        const bool belongs = type == kSiteInternet ? http
                             : type == kSiteLocal  ? !http && !is_site_map_path(entry)
                                                   : !http && is_site_map_path(entry);
        if (!belongs)
            continue;
        // The list runs from newest to oldest, so among entries differing only in case the newest
        // spelling is kept.
        if (std::none_of(list.begin(), list.end(),
                         [&](const std::string& e) { return equals_no_case(e, entry); }))
            list.push_back(entry);
    }
    return list;
}

// Works on a copy of the address, so form.address keeps what was typed. An empty address or a site
// map leaves the whole form untouched.
void apply_site_defaults(COpenSiteForm& form)
{
    std::string raw = form.address;
    to_forward_slashes(raw);
    raw = trim_blanks(std::move(raw));
    if (raw.empty() || form.type == kSiteMap)
        return;
    if (form.type == kSiteInternet && !has_http_scheme(raw))
        raw.insert(0, "http://");
    // A local address goes to native form for the folder check and then to the model's form, so
    // both ways of typing it lead to the same text. An existing folder "/home/ann/site" gets its
    // "/" before site_base_url and has_file_name look at it.
    const std::string address =
        form.type == kSiteLocal ? model_of(with_folder_slash(native_of(raw))) : raw;
    const std::string key = open_site_key(address, form.type, 1);
    const std::string section = site_section(key);
    CProfile& profile = app_profile();
    const bool http = starts_with_no_case(raw, "http");
    if (profile.section_key(section).exists())
    {
        form.site_root = profile.get_string(section, "SiteRoot");
        if (form.site_root.empty())
            form.site_root = site_base_url(address);
        to_forward_slashes(form.site_root);
        form.internet_site_root = profile.get_string(section, "InternetSiteRoot");
        form.default_page = profile.get_string(section, "DefaultPageFileName", "index.html");
        // The stored value itself can be empty, since store_open_site writes the page field as it
        // stands.
        if (form.default_page.empty())
            form.default_page = "index.html";
        load_site_realms(section, form.realms);
        load_site_list(section, SiteListKind::ExcludePaths, form.exclude_paths);
        load_site_list(section, SiteListKind::NetDataMappings, form.net_data_mappings);
        load_site_list(section, SiteListKind::NetDataMacroPaths, form.net_data_macropaths);
        load_site_aliases(section, form.aliases);
        load_report_options(section, form.reports);
        load_site_list(section, SiteListKind::Servers, form.servers);
        form.ftp.load(section);
        form.case_sensitive = profile.get_int(section, "CaseSensitive", 1);
        form.read_entire_site = profile.get_int(section, "ReadEntireSite", 1);
        form.stop_after = std::to_string(profile.get_int(section, "StopAfter", 5));
        // The form now holds stored values, so a later new address may replace the advanced lists
        // again.
        form.edited = false;
        return;
    }
    form.site_root = site_base_url(address);
    std::string folder;
    std::string file;
    split_url(address, folder, file);
    // A file named in the address becomes the default page: an address ending in "/start.htm"
    // gives "start.htm", one ending in a folder gives "index.html".
    form.default_page = has_file_name(address) && !file.empty() ? file : "index.html";
    // The root and default page above follow the address even after an edit; everything below
    // would overwrite the user's changes.
    if (form.edited)
        return;
    form.internet_site_root.clear();
    form.realms.clear();
    form.exclude_paths.clear();
    form.net_data_macropaths.clear();
    form.aliases.clear();
    form.servers.clear();
    form.net_data_mappings = {"/cgi-bin/db2www/"};
    form.ftp.clear();
    form.reports.reset();
    // Files here differ by case, so a new local site is case-sensitive too.
    form.case_sensitive = http ? 1 : kDefaultCaseSensitive;
    form.stop_after = "5";
    form.read_entire_site = 1;
}

// All checks come before the first write to the profile, so a refused form stores nothing and
// keeps its fields as they were.
bool store_open_site(COpenSiteForm& form, int& message_id, std::string& message)
{
    message_id = 0;
    message.clear();
    // The level box belongs to the site types that are read; a site map is loaded as saved.
    char* end = nullptr;
    const long level = std::strtol(form.stop_after.c_str(), &end, 10);
    const bool read = form.type != kSiteMap;
    // The end pointer catches trailing text such as "5x". Empty text needs its own test because
    // strtol leaves the pointer at the terminator there, and a number too big for long comes back
    // as LONG_MAX, which the upper limit refuses.
    if (read && (form.stop_after.empty() || *end != '\0' || level < 0 || level > 999999))
    {
        message_id = 250;
        message = load_string(250);
        return false;
    }
    // Level 0 is accepted only together with reading the entire site; a partial read needs at
    // least 1.
    if (form.read_entire_site == 0 && read && level < 1)
    {
        message_id = 250;
        message = load_string(250);
        return false;
    }
    std::string address = form.address;
    std::string root = form.site_root;
    to_forward_slashes(address);
    to_forward_slashes(root);
    address = trim_blanks(std::move(address));
    root = trim_blanks(std::move(root));
    if (address.empty())
        return false;
    if (form.type == kSiteInternet)
    {
        if (!starts_with_no_case(address, "http:") && !starts_with_no_case(address, "https:"))
            address.insert(0, "http://");
        if (!root.empty() && !starts_with_no_case(root, "http:") &&
            !starts_with_no_case(root, "https:"))
            root.insert(0, "http://");
        if (address.size() > 512)
            address.resize(512);
    }
    else
    {
        // A folder of a local site opens with its default page; the message names the file
        // that could not be opened and why.
        std::string native = native_of(address);
        // Always returns false, so a check can report and leave in one statement. The error number
        // arrives by value, so building the message cannot disturb it.
        const auto refuse = [&](const std::string& file, int error)
        {
            message_id = 807;
            message = format_string(807, {kProductName, file + ": " + std::strerror(error)});
            return false;
        };
        if (native.empty())
            return refuse(address, ENOENT);
        struct stat info
        {
        };
        if (::stat(native.c_str(), &info) != 0)
            return refuse(native, errno);
        if (S_ISDIR(info.st_mode))
        {
            if (form.type == kSiteMap)
                return refuse(native, EISDIR);
            // Trailing slashes go before the page is appended: "/home/ann/site//" becomes
            // "/home/ann/site/index.html". The size test keeps the root folder "/" from becoming
            // empty.
            while (native.size() > 1 && native.back() == '/')
                native.pop_back();
            std::string page = form.default_page;
            page = trim_blanks(std::move(page));
            native += "/" + (page.empty() ? std::string("index.html") : page);
            // This refills info for the page itself, so the folder test that follows is about the
            // page and no longer the site folder.
            if (::stat(native.c_str(), &info) != 0)
                return refuse(native, errno);
            if (S_ISDIR(info.st_mode))
                return refuse(native, EISDIR);
        }
        address = model_of(native);
        if (!root.empty() && root.front() == '/')
            root = model_of(root);
    }
    CProfile& profile = app_profile();
    if (form.type != kSiteMap)
    {
        if (root.empty())
        {
            // The address up to its first single "/": scheme, "//", host and "/"; or the drive.
            std::size_t cut = std::string::npos;
            for (std::size_t i = 1; i + 1 < address.size(); ++i)
                if (address[i] == '/' && address[i - 1] != '/' && address[i + 1] != '/')
                {
                    cut = i;
                    break;
                }
            root = cut == std::string::npos ? address : address.substr(0, cut + 1);
        }
        if (form.type == kSiteInternet)
        {
            normalise_url(address, 0);
            normalise_url(root, 0);
        }
        else if (form.case_sensitive == 0)
        {
            lower_ascii(address);
            lower_ascii(root);
        }
        // The address must begin with the root, compared exactly, which is why both went through
        // the same normalising or lower-casing just before.
        if (address.compare(0, root.size(), root) != 0)
        {
            message_id = 153;
            message = load_string(153);
            return false;
        }
        std::string internet_root = form.internet_site_root;
        if (form.type == kSiteInternet)
            internet_root.clear();
        else
        {
            to_forward_slashes(internet_root);
            internet_root = trim_blanks(std::move(internet_root));
            if (!internet_root.empty() && !starts_with_no_case(internet_root, "http"))
                internet_root.insert(0, "http://");
            normalise_url(internet_root, 0);
            if (!internet_root.empty() && internet_root.back() == '/')
                internet_root.pop_back();
        }
        const std::string section = site_section(address);
        profile.write_int(section, "CaseSensitive", form.case_sensitive);
        profile.write_string(section, "DefaultPageFileName", form.default_page);
        profile.write_string(section, "SiteRoot", root);
        profile.write_string(section, "InternetSiteRoot", internet_root);
        profile.write_int(section, "ReadEntireSite", form.read_entire_site);
        profile.write_int(section, "StopAfter", static_cast<std::int32_t>(level));
        CError err;
        save_site_realms(section, form.realms, err);
        save_site_list(section, SiteListKind::ExcludePaths, form.exclude_paths, err);
        save_site_list(section, SiteListKind::NetDataMappings, form.net_data_mappings, err);
        save_site_list(section, SiteListKind::NetDataMacroPaths, form.net_data_macropaths, err);
        save_site_aliases(section, form.aliases, err);
        save_report_options(section, form.reports, err);
        save_site_list(section, SiteListKind::Servers, form.servers, err);
        form.ftp.save(section, err);
        // The form takes over the roots as stored, including a derived one.
        form.site_root = root;
        form.internet_site_root = internet_root;
    }
    form.address = address;
    // Reached by site maps too, which skip the per-site section above and store only these two
    // settings.
    profile.write_int("Settings", "OpenHTTP", form.type);
    profile.write_int("Settings", "ShowNewAtStart", form.show_at_start);
    return true;
}
