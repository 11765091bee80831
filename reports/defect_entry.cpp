// defect_entry.cpp: defect texts and the hand-over to the defect entry program.
#include "reports/defect_entry.h"

#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "reports/tessal_flags.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace
{

// Turns facts about site files into defect text and starts an outside program with it.
// single_file_defect checks the problems of one path in turn and adds a paragraph for each, while
// multiple_file_defect picks a pair of strings by kind and lists the paths. Either result can go
// to hand_defect_to_program, which reads the program's path from the profile.
constexpr const char* kProductName = "Vorda Plexarium";

// The first string of the kind's headline; its description opening follows it.
constexpr int kFirstKindHeadline = 618;
constexpr int kMultipleDefects = 603;

// Limits the slow-page paragraph to these element types: an element of type 2 gets none, even when
// its slow flag is set.
bool is_page_type(int type)
{
    return type == 1 || type == 10 || type == 19 || type == 27 || (type >= 32 && type <= 38);
}

// The first problem names the defect; a second one makes it "Multiple Defects".
void add_headline(std::string& headline, int number)
{
    // An empty headline means no problem was met yet. For an orphan that is also slow, the first
    // call loads 602 and the second 603.
    headline = load_string(headline.empty() ? number : kMultipleDefects);
}

} // namespace

int list_defect_kind(int list)
{
    // The results serve multiple_file_defect as an index into string pairs, so they must keep to
    // the order of those strings.
    switch (list)
    {
    case 39:
        return 0;
    case 4:
    case 45:
        return 1;
    case 3:
        return 2;
    case 12:
        return 3;
    case 13:
        return 4;
    case 14:
        return 5;
    case 46:
        return 6;
    default:
        return kDefectKindOther;
    }
}

CDefectText single_file_defect(const CDefectFacts& facts)
{
    std::string p = facts.path;
    std::replace(p.begin(), p.end(), '\\', '/');
    CDefectText d;
    std::string& h = d.headline;
    std::string& text = d.description;
    // A path that was not found is listed with the pages linking to it, and its own broken targets
    // are then left out.
    if (facts.broken_link)
    {
        h = load_string(starts_with_no_case(p, "http") ? 597 : 598);
        text = p + load_string(599);
        for (const std::string& page : facts.referenced_by)
            text += "    " + page + "\r\n";
    }
    else if (!facts.broken_targets.empty())
    {
        h = load_string(600);
        text = p + load_string(601);
        for (const std::string& target : facts.broken_targets)
            text += "    " + target + "\r\n";
        text += "\r\n";
    }
    // A starting page is reached without a link, so zero inbound links say nothing about it.
    if (facts.inbound_links == 0 && !facts.starting_page)
    {
        add_headline(h, 602);
        text += p + load_string(604);
    }
    if (facts.slow && is_page_type(facts.element_type))
    {
        add_headline(h, 605);
        char seconds[64];
        // The time grows with the size, 10 seconds for 23040 bytes: a page of 57600 bytes gives
        // "25.00". The cast comes first so that the division keeps its fraction.
        std::snprintf(seconds, sizeof seconds, "%.2f",
                      static_cast<double>(facts.total_page_size) * 10.0 / 23040.0);
        text += p + load_string(606) + seconds + load_string(607);
    }
    if (!facts.virus.empty())
    {
        add_headline(h, 608);
        text += p + load_string(609) + facts.virus + load_string(610);
    }
    if (facts.moved)
    {
        add_headline(h, 611);
        text += p + load_string(612);
    }
    if (!facts.failed_tessals.empty())
    {
        add_headline(h, 613);
        text += p + load_string(614);
        for (const CDefectTessal& t : facts.failed_tessals)
            text += "\t" + describe_flags(t.flags) + " \"" + t.rule + "\"" +
                    (t.global ? load_string(615) : std::string());
    }
    if (h.empty())
    {
        h = load_string(616);
        text = load_string(617) + p;
    }
    return d;
}

CDefectText multiple_file_defect(int kind, const std::vector<std::string>& paths)
{
    if (kind < 0 || kind > kDefectKindOther)
        kind = kDefectKindOther;
    // Each kind owns two neighbouring strings: kind 3 takes 624 as headline and 625 as opening,
    // kind 7 takes 632 and 633.
    CDefectText d{load_string(kFirstKindHeadline + 2 * kind),
                  load_string(kFirstKindHeadline + 2 * kind + 1)};
    for (const std::string& path : paths)
        d.description += path + "\r\n";
    return d;
}

std::string defect_program_path()
{
    return app_profile().get_string(kDefectProgramSection, kDefectProgramValue);
}

std::vector<std::string> defect_program_arguments(const std::string& program,
                                                  const CDefectText& defect)
{
    return {program, "/D" + defect.headline, "/N" + defect.description};
}

bool hand_defect_to_program(const CDefectText& defect, std::string& message)
{
    // Set before anything can fail, so that each early return leaves the text in place; a
    // successful start clears it.
    message = format_string(815, {kProductName});
    const std::string configured = defect_program_path();
    if (configured.empty())
        return false;
    const std::string program = to_native_path(configured);
    // Only a full path: a bare name would be looked up on $PATH, where anything may answer.
    if (program.empty() || program[0] != '/')
        return false;
    CProcessOptions options;
    options.working_folder = std::filesystem::path(program).parent_path().string();
    // The program gets an empty input instead of sharing this process's own.
    options.stdin_path = "/dev/null";
    CProcess process;
    if (!process.start(defect_program_arguments(program, defect), options))
        return false;
    process.detach();
    message.clear();
    return true;
}
