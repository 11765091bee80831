// event_list: lists, adds and removes the scheduler's stored events through its own storage
// code, so that tests and benchmarks can set events up without the event wizard.
//
//     event_list list
//     event_list add --kind analyze|compare|logs|server --site ADDRESS_OR_FOLDER [--site2 ...]
//                    [--every-minutes N] [--mail-rule never|failure|change|always
//                    --mail-to ADDRESS --smtp HOST[:PORT]] [--name NAME]
//     event_list remove ID
//
// "list" prints one line per event: id, kind, name, site, schedule, next run, last result,
// separated by tabs. "add" prints the new event's id. The events are those of the settings file
// ($VORDA_SETTINGS); a scheduler that is running keeps its own copy and writes it back when its
// events change. Exit 0; 1 with the reason on standard error; 2 for a wrong command line.
#include "monitor/event_list.h"
#include "monitor/event_files.h"
#include "monitor/monitor_values.h"
#include "monitor/notification_mail.h"
#include "monitor/server_check.h"

#include "engine/read/site_info.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Callers return this result directly, so 2 becomes the exit status. The text goes to standard
// error, which leaves standard output to ids and event lines.
int usage()
{
    std::fprintf(stderr,
                 "usage: event_list list\n"
                 "       event_list add --kind analyze|compare|logs|server --site SITE "
                 "[--site2 SITE]\n"
                 "                      [--every-minutes N] [--mail-rule "
                 "never|failure|change|always\n"
                 "                      --mail-to ADDRESS --smtp HOST[:PORT]] [--name NAME]\n"
                 "       event_list remove ID\n");
    return 2;
}

// The counterpart of usage() for a well-formed command that could not be carried out; its callers
// return the 1 as the exit status.
int fail(const std::string& reason)
{
    std::fprintf(stderr, "event_list: %s\n", reason.c_str());
    return 1;
}

// Gives the words that --kind accepts, so a listed kind can be passed to "add" again; a kind
// outside the four prints as "none". Keep the words in step with the kinds map in add_event().
const char* kind_word(int kind)
{
    switch (kind)
    {
    case kEventServerCheck:
        return "server";
    case kEventAnalyze:
        return "analyze";
    case kEventCompare:
        return "compare";
    case kEventLogFiles:
        return "logs";
    default:
        return "none";
    }
}

bool parse_number(const std::string& text, long low, long high, long& value)
{
    char* end = nullptr;
    // errno is cleared because strtol leaves an old value in place on success and sets it only on
    // overflow. The test below also needs end at the closing zero byte, so with limits 1 and 100
    // "15" passes, "15x" stops at the x and "101" is out of range. An empty text would parse as 0
    // and is refused separately. value is written even when the result is false.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= low && value <= high;
}

bool is_address(const std::string& site)
{
    return starts_with_no_case(site, "http://") || starts_with_no_case(site, "https://") ||
           starts_with_no_case(site, "ftp://");
}

// A site of an analysis or comparison: an address as it stands, a site map by its path, a local
// folder as the model's path with its settings; the settings become the entry's blob.
bool make_site(const std::string& given, bool site_map_allowed, CEventSite& entry,
               std::string& reason)
{
    std::string address = given;
    if (!is_address(given))
    {
        // realpath makes the path absolute and resolves symbolic links, so the stored event does
        // not depend on the folder the tool was started in. It fails for a path that does not
        // exist, and errno has to be read before another call changes it.
        char* real = ::realpath(given.c_str(), nullptr);
        if (real == nullptr)
        {
            reason = given + ": " + std::strerror(errno);
            return false;
        }
        // realpath allocated the buffer with malloc; copying it first lets it be freed before
        // either way out of this block.
        const std::string native = real;
        std::free(real);
        // The entry of a site map holds the path alone: no settings are loaded and no blob is
        // made. The name is lowered for the test only, so "OLD.VPX" counts too and keeps its
        // spelling.
        if (site_map_allowed && lowered(native).ends_with(".vpx"))
        {
            entry.address = native;
            return true;
        }
        // realpath returns a folder without a closing slash, so one is added: "./site" given in
        // /srv is converted from "/srv/site/".
        address = to_model_path(native + "/");
    }
    entry.address = address;
    CSiteInfo site;
    site.load_from_profile(address, 0, 1);
    if (!CMonitorEvent::site_to_blob(entry, site))
    {
        reason = given + ": its site record could not be written";
        return false;
    }
    return true;
}

int list_events()
{
    const CLoadReport report = load_events();
    // Skipped records are reported on standard error only; the others are still listed and the
    // exit status stays 0.
    for (const std::string& line : report.skipped)
        std::fprintf(stderr, "event_list: skipped %s\n", line.c_str());
    for (CMonitorEvent& e : event_list())
    {
        // A next run of 0 means that none is due and prints as "none". In the same way a
        // last_finished of 0 prints "never run" in place of the status text.
        const std::int64_t next = e.compute_next_run();
        const bool ran = e.last_finished != 0;
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\n", e.id, kind_word(e.kind), e.name.c_str(),
                    e.address_text().c_str(), e.schedule_text().c_str(),
                    next == 0 ? "none" : date_time_text(next).c_str(),
                    ran ? e.status_text().c_str() : "never run");
    }
    return 0;
}

int add_event(const std::vector<std::string>& args)
{
    std::map<std::string, std::string> options;
    static const char* const known[] = {"--kind",      "--site",    "--site2", "--every-minutes",
                                        "--mail-rule", "--mail-to", "--smtp",  "--name"};
    // Options come in name and value pairs. An unknown name, a name without a value or a repeated
    // name ends in usage(): with "--kind logs --site" the last name is at index 2, and 2 + 1
    // reaches the size 3.
    for (std::size_t i = 0; i < args.size(); i += 2)
    {
        bool ok = false;
        for (const char* k : known)
            ok = ok || args[i] == k;
        if (!ok || i + 1 >= args.size() || options.count(args[i]) != 0)
            return usage();
        options[args[i]] = args[i + 1];
    }
    static const std::map<std::string, int> kinds = {{"server", kEventServerCheck},
                                                     {"analyze", kEventAnalyze},
                                                     {"compare", kEventCompare},
                                                     {"logs", kEventLogFiles}};
    static const std::map<std::string, int> rules = {
        {"never", 0}, {"failure", 1}, {"change", 2}, {"always", 3}};
    // operator[] adds a missing option as an empty text, so a missing --site and an empty one are
    // refused alike. Where presence itself matters the code asks count(), which adds nothing.
    if (kinds.count(options["--kind"]) == 0 || options["--site"].empty())
        return usage();
    const int kind = kinds.at(options["--kind"]);
    // A comparison must have --site2 and the other kinds must not; the two sides differ in both
    // wrong cases.
    if ((kind == kEventCompare) != (options.count("--site2") != 0))
        return usage();
    // Stays 0 without --every-minutes, which later leaves the event's schedule untouched.
    long minutes = 0;
    if (options.count("--every-minutes") != 0 &&
        !parse_number(options["--every-minutes"], 1, 100, minutes))
        return usage();
    int rule = 0;
    if (options.count("--mail-rule") != 0)
    {
        if (rules.count(options["--mail-rule"]) == 0)
            return usage();
        rule = rules.at(options["--mail-rule"]);
        // A rule other than "never" needs somebody to send the mail to.
        if (rule != 0 && options["--mail-to"].empty())
            return usage();
    }

    // The stored events have to be in the list before the name check below, which would otherwise
    // find no duplicate.
    load_events();
    CMonitorEvent e;
    e.kind = kind;
    e.name = options.count("--name") != 0 ? options["--name"]
                                          : e.action_name() + " " + std::to_string(e.id);
    // The made-up default name is checked as well as a given one, and the comparison is exact,
    // including letter case.
    for (const CMonitorEvent& other : event_list())
        if (other.name == e.name)
            return fail("an event named \"" + e.name + "\" exists already");
    std::string reason;
    const std::string& site = options["--site"];
    switch (kind)
    {
    case kEventServerCheck:
    {
        std::string host, path;
        if (!split_address(site, host, path) || host.empty())
            return fail(site + ": not a server address (http://host[:port]/)");
        e.sites[0].address = site;
        break;
    }
    case kEventLogFiles:
        e.log_source.server = site;
        break;
    case kEventAnalyze:
        if (!make_site(site, false, e.sites[0], reason))
            return fail(reason);
        break;
    case kEventCompare:
        // The second site is tried only after the first succeeded, so reason tells of the one that
        // failed.
        if (!make_site(site, true, e.sites[0], reason) ||
            !make_site(options["--site2"], true, e.sites[1], reason))
            return fail(reason);
        break;
    default:
        break;
    }
    if (minutes > 0)
    {
        e.schedule_kind = kScheduleEvery;
        e.every_count = static_cast<int>(minutes);
        e.every_unit = 0;
        e.start = monitor_now();
    }
    // Mail options that were not given leave the values the new event was constructed with.
    if (options.count("--mail-rule") != 0)
        e.notify_mode = rule;
    if (options.count("--mail-to") != 0)
        e.recipient = options["--mail-to"];
    if (options.count("--smtp") != 0)
    {
        e.use_smtp = 1;
        e.smtp_server = options["--smtp"];
    }
    // Runs even without mail options, and before append(), so an event with refused values never
    // reaches the list.
    if (!check_mail_values(e.recipient, e.from_address, e.smtp_server, reason))
        return fail(reason);
    event_list().append(e);
    if (!save_events())
        return fail("the events could not be stored: " + settings_store().error());
    // The id is printed only after the save succeeded, so a script that reads one has a stored
    // event.
    std::printf("%d\n", e.id);
    return 0;
}

int remove_event(const std::string& text)
{
    long id = 0;
    // The upper limit is the largest 32-bit int, so the casts below cannot change the id.
    if (!parse_number(text, 0, 0x7fffffff, id))
        return usage();
    load_events();
    CMonitorEvent* e = event_list().find(static_cast<int>(id));
    if (e == nullptr)
        return fail("no event has the id " + text);
    // The result files are deleted while e still points to the event; after remove() the pointer
    // must not be used.
    e->delete_result_files();
    event_list().remove(static_cast<int>(id));
    if (!save_events())
        return fail("the events could not be stored: " + settings_store().error());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    // The registry key and profile name are set before the first settings are read, and a store
    // that reports an error stops the tool before a command can write to it.
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    load_monitor_values();
    if (!settings_store().error().empty())
        return fail("the settings cannot be read: " + settings_store().error());
    if (args[0] == "list" && args.size() == 1)
        return list_events();
    if (args[0] == "add")
        return add_event(std::vector<std::string>(args.begin() + 1, args.end()));
    if (args[0] == "remove" && args.size() == 2)
        return remove_event(args[1]);
    return usage();
}
