// link_graph_tessals.cpp: the Tessals of the link graph: the global rules and each page's own,
// their evaluation while a page is scanned and when an external page is checked, the results
// and failure counts, and the site's Tessal folder.
#include "engine/graph/link_graph.h"

#include "core/url.h"
#include "engine/graph/graph_owner.h"
#include "engine/graph/link_graph_internal.h"
#include "engine/html/parse.h"
#include "engine/io/internet_session.h"
#include "engine/io/vfile.h"
#include "engine/util/engine_utilities.h"
#include "platform/string_table.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <utility>

using link_graph_detail::publish_stat;

namespace
{

// What an external page's text check reads when the server announces no length.
constexpr std::size_t kUnannouncedPageBytes = 131072;

bool same_rule(const CAssertionNode& a, const CAssertionNode& b)
{
    return a.flags == b.flags && a.text == b.text;
}

std::string global_caption()
{
    // The caption is loaded at start-up; a program that did not load it uses the table's text.
    std::string caption = global_tessals_caption();
    if (caption.empty())
        caption = load_string(6230);
    return caption.empty() ? "Global Tessals" : caption;
}

// Sets a result and publishes what it does to the count of failed results.
void set_result(CAssertionNode& entry, std::int32_t result)
{
    if (entry.result == result)
        return;
    if (result == kTessalFailed)
        publish_stat(kStatFailedTessal);
    else if (entry.result == kTessalFailed)
        publish_stat(kStatFailedTessalFewer);
    entry.result = result;
}

// What a link or feature rule looks at: a page flag (0: always present) and the lists that
// must hold a link to the rule's text (0: none can).
struct CEvidence
{
    std::int32_t flag;
    int lists;
};

// By the first of the rule's kind bits that is set; false for a rule with none of them.
bool evidence_of(const CAssertionNode& rule, CEvidence& evidence)
{
    static constexpr std::array<std::pair<std::int32_t, CEvidence>, 7> kinds{{
        {kTessalLink, {0, kLinkedByFrame | kLinkedByOutbound | kLinkedByContained}},
        {kTessalFrame, {kContentFrames, kLinkedByFrame}},
        {kTessalForm, {kContentForm, kLinkedByOutbound}},
        {kTessalJavaApplet, {kContentApplet, kLinkedByContained}},
        {kTessalJavaScript, {kContentJavaScript, 0}},
        {kTessalActiveX, {kContentActiveX, kLinkedByContained}},
        {kTessalVBScript, {kContentVBScript, 0}},
    }};
    for (const auto& [bit, e] : kinds)
    {
        if ((rule.flags & bit) != 0)
        {
            evidence = e;
            return true;
        }
    }
    return false;
}

// The evidence test of a link or feature rule on a page (main lock held). False when the rule
// fails; a rule without a kind bit never fails.
bool passes_evidence_test(const CLinkGraph& graph, const CAssertionNode& rule,
                          const CGraphNode* page)
{
    CEvidence evidence{};
    if (!evidence_of(rule, evidence))
        return true;
    const bool present =
        evidence.flag == 0 || (page->element.get_content_flags() & evidence.flag) != 0;
    const bool satisfied =
        present &&
        (rule.text.empty() ||
         (evidence.lists != 0 && graph.is_linked_by_kind(page, rule.text, evidence.lists)));
    return rule.is_presence_rule() ? satisfied : !satisfied;
}

std::unique_ptr<CAssertionNode> fresh_copy(const CAssertionNode& rule)
{
    auto copy = std::make_unique<CAssertionNode>(rule);
    copy->result = kTessalUndecided;
    copy->failure_count = 0;
    return copy;
}

// Reads a page's text from an open reader: up to the announced length (at most the content
// limit), or kUnannouncedPageBytes when none was announced. The text grows as it arrives.
bool read_page_text(CVFile& reader, std::string& text, CError& status)
{
    text.clear();
    const std::int64_t announced = reader.content_length();
    const std::size_t limit =
        announced > 0 ? static_cast<std::size_t>(std::min<std::int64_t>(
                            announced, static_cast<std::int64_t>(kMaxTessalContentBytes)))
                      : kUnannouncedPageBytes;
    std::array<char, CVFile::kBufferSize> chunk{};
    while (text.size() < limit)
    {
        std::size_t count = std::min(chunk.size() - 1, limit - text.size());
        CError err;
        reader.read(chunk, count, err);
        if (err.failed())
        {
            status = err;
            return false;
        }
        if (count == 0)
            break;
        text.append(chunk.data(), count);
    }
    return true;
}

// The frame sources of a page's text and the base its BASE tag sets.
bool frame_urls_of(const std::string& text, std::vector<std::string>& frames, std::string& base)
{
    std::unique_ptr<CParse> parser;
    try
    {
        parser = std::make_unique<CParse>();
    }
    catch (CError*)
    {
        return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    parser->parse_buffer(text);
    CError ignored;
    while (!parser->is_done())
    {
        if (parser->kind() == token_kind::kFrame && !parser->link_url().empty())
            frames.push_back(parser->link_url());
        parser->next(ignored);
    }
    base = parser->base_url();
    return true;
}

// The address to fetch a frame from: its source as it stands when it names a scheme, else
// made absolute against the page's base when that is an address, or the page itself.
std::string frame_address(const std::string& source, const std::string& base,
                          const std::string& page_url)
{
    if (has_url_scheme(source))
        return source;
    const std::string& reference = starts_with(base, "http") ? base : page_url;
    std::string host;
    std::string path;
    std::string scheme;
    CError ignored;
    if (!crack_URL(reference, host, path, scheme, ignored, user_agent_index()))
        return {};
    return absolute_page_url(source, scheme, host, path);
}

// True when a text rule's text occurs in a page's text in one of the rule's text classes.
bool text_rule_found(const CAssertionNode& rule, const std::string& text)
{
    const bool case_sensitive = rule.is_case_sensitive();
    return ((rule.flags & kTessalDisplayText) != 0 &&
            text_contains(true, case_sensitive, text, rule.text)) ||
           ((rule.flags & kTessalTagText) != 0 &&
            text_contains(false, case_sensitive, text, rule.text));
}

} // namespace

// ---- Global rules ---------------------------------------------------------------------------

bool CLinkGraph::load_global_tessals(CError& err)
{
    std::vector<CTessalFile> files;
    const std::string folder = tessal_folder();
    // A site without a settings folder has no Tessals.
    const bool ok = folder.empty() || read_tessal_folder(folder, files, err);
    apply_tessal_files(std::move(files), false);
    return ok;
}

void CLinkGraph::set_global_tessals(const TessalList& rules)
{
    m_global_tessals.assign(rules, false);
    for (const CAssertionNode& rule : m_global_tessals.plugin_rules())
        m_plugins.load(rule.text);
}

void CLinkGraph::copy_global_tessals(TessalList& out) const
{
    m_global_tessals.copy_all(out);
}

// ---- A page's rules and results -----------------------------------------------------------

void CLinkGraph::load_tessals(CGraphNode* node)
{
    if (!node->tessals().empty())
        reset_tessal_results(node, true);
    const auto it = m_tessal_files.find(node->path());
    if (it == m_tessal_files.end())
    {
        // Before the folder was read, the rules the node came with (from a site map) are all
        // there is to know.
        if (m_tessal_files_read)
            node->clear_tessals();
        return;
    }
    node->clear_tessals();
    for (const auto& rule : it->second)
    {
        if (rule)
            node->own_tessals().push_back(fresh_copy(*rule));
    }
}

void CLinkGraph::set_own_tessals(CGraphNode* node, const TessalList& rules)
{
    // Every old rule that is given again keeps its result; each is used once.
    std::vector<std::unique_ptr<CAssertionNode>> old_own;
    TessalList records;
    if (!node->tessals().empty())
    {
        for (auto& entry : node->own_tessals())
        {
            if (!entry)
                continue;
            if (entry->failure_count != 0)
                records.push_back(std::move(entry));
            else
                old_own.push_back(std::move(entry));
        }
    }
    node->clear_tessals();
    TessalList stored;
    for (const auto& rule : rules)
    {
        if (!rule)
            continue;
        auto copy = fresh_copy(*rule);
        const auto old = std::find_if(old_own.begin(), old_own.end(),
                                      [&](const auto& o) { return o && same_rule(*o, *copy); });
        if (old != old_own.end())
        {
            copy->result = (*old)->result;
            old->reset();
        }
        stored.push_back(fresh_copy(*copy));
        node->own_tessals().push_back(std::move(copy));
    }
    for (const auto& old : old_own)
    {
        if (old && old->result == kTessalFailed)
            publish_stat(kStatFailedTessalFewer);
    }
    for (auto& record : records)
        node->own_tessals().push_back(std::move(record));
    m_tessal_files[node->path()] = std::move(stored);
}

void CLinkGraph::set_tessals(std::string_view url, const TessalList& rules)
{
    // The user is asked before any lock is taken, and the libraries are opened without one.
    for (const auto& rule : rules)
    {
        if (rule && rule->is_plugin_rule() && m_plugins.ask_approval(rule->text))
            m_plugins.load(rule->text);
    }
    {
        std::lock_guard guard(m_lock);
        if (CGraphNode* node = find_node(url))
        {
            set_own_tessals(node, rules);
            return;
        }
    }
    if (url != global_caption())
        return;
    m_global_tessals.assign(rules, true);
    drop_stale_failure_records();
}

void CLinkGraph::drop_stale_failure_records()
{
    std::lock_guard guard(m_lock);
    for (CGraphNode* node : m_nodes)
    {
        if (node->tessals().empty())
            continue;
        auto& entries = node->own_tessals();
        const auto stale = [&](const std::unique_ptr<CAssertionNode>& e)
        {
            if (!e || e->failure_count == 0 || m_global_tessals.contains(*e))
                return false;
            if (e->result == kTessalFailed)
                publish_stat(kStatFailedTessalFewer);
            return true;
        };
        entries.erase(std::remove_if(entries.begin(), entries.end(), stale), entries.end());
    }
}

void CLinkGraph::tessals_of(std::string_view url, TessalList& out) const
{
    out.clear();
    std::lock_guard guard(m_lock);
    const CGraphNode* node = final_node(find_node(url));
    if (!node)
        return;
    for (const auto& entry : node->tessals())
    {
        if (entry)
            out.push_back(std::make_unique<CAssertionNode>(*entry));
    }
}

int CLinkGraph::tessal_result_of(std::string_view url) const
{
    std::lock_guard guard(m_lock);
    const CGraphNode* node = find_node(url);
    if (node && node->state == NodeState::Redirect)
        node = find_node(node->target());
    if (!node || node->tessals().empty())
        return 0;
    bool undecided = false;
    for (const auto& entry : node->tessals())
    {
        if (!entry)
            continue;
        if (entry->result == kTessalFailed)
            return kTessalFailed;
        undecided = undecided || entry->result == kTessalUndecided;
    }
    return undecided ? kTessalUndecided : kTessalPassed;
}

void CLinkGraph::reset_tessal_results(CGraphNode* node, bool release)
{
    std::lock_guard guard(m_lock);
    if (node->tessals().empty())
        return;
    auto& entries = node->own_tessals();
    for (std::size_t i = entries.size(); i-- > 0;)
    {
        CAssertionNode* entry = entries[i].get();
        if (entry && entry->failure_count == 0)
        {
            set_result(*entry, kTessalUndecided);
            continue;
        }
        if (entry && release && entry->result == kTessalFailed)
        {
            m_global_tessals.remove_failure(*entry);
            publish_stat(kStatFailedTessalFewer);
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// ---- Scanning a page ----------------------------------------------------------------------

CTessalPageCheck CLinkGraph::prepare_page_tessals(CGraphNode* page, const CParse& parser)
{
    CTessalPageCheck check;
    {
        std::lock_guard guard(m_lock);
        collect_page_tessals(page, check);
    }
    complete_page_tessals(check, parser);
    return check;
}

void CLinkGraph::collect_page_tessals(CGraphNode* page, CTessalPageCheck& check)
{
    check.page = page;
    check.url = page->path();
    check.page_type = page->element.get_type();
    for (std::size_t i = 0; i < page->tessals().size(); ++i)
    {
        const CAssertionNode* entry = page->tessals()[i].get();
        if (!entry || entry->failure_count != 0)
            continue;
        check.own.push_back(CTessalPageCheck::work_of(*entry, i));
    }
}

void CLinkGraph::complete_page_tessals(CTessalPageCheck& check, const CParse& parser)
{
    bool own_plugin = false;
    for (const CTessalWork& work : check.own)
        own_plugin = own_plugin || work.rule.is_plugin_rule();
    const bool global_rules_apply = check.page_type != element_type::kImageMap;
    if (global_rules_apply)
    {
        for (const CAssertionNode& rule : m_global_tessals.text_rules())
            check.global_text.push_back(CTessalPageCheck::work_of(rule));
    }
    for (const CTessalWork& work : check.own)
    {
        if (work.rule.is_plugin_rule())
            m_plugins.load(work.rule.text);
    }
    if (own_plugin || (global_rules_apply && m_global_tessals.has_plugin_rules()))
    {
        std::uint64_t size = 0;
        if (is_over_http())
            size = parser.content_length() > 0 ? static_cast<std::uint64_t>(parser.content_length())
                                               : 0;
        else if (m_owner)
            size = m_owner->file_size_of(check.url);
        check.content = CTessalContent(size);
    }
}

void CLinkGraph::check_tessal_text(CTessalPageCheck& check, std::string_view text,
                                   TessalTextClass text_class)
{
    check.check_text(text, text_class);
}

void CLinkGraph::record_global_failure(const CAssertionNode& rule, CGraphNode* page)
{
    // A rule that the user took away while the page was scanned leaves no record.
    if (!m_global_tessals.add_failure(rule))
        return;
    auto record = std::make_unique<CAssertionNode>(rule);
    record->result = kTessalFailed;
    record->failure_count = 1;
    page->own_tessals().push_back(std::move(record));
    publish_stat(kStatFailedTessal);
}

void CLinkGraph::finish_page_tessals(CTessalPageCheck& check)
{
    CGraphNode* page = check.page;
    const bool global_rules_apply = check.page_type != element_type::kImageMap;
    const char* content = check.content.data();
    const int user_agent = user_agent_index();

    // Plug-ins first, with no lock held: they are outside code and take the time they take.
    for (CTessalWork& work : check.own)
    {
        bool passed = false;
        if (work.rule.is_plugin_rule() &&
            m_plugins.verify(work.rule.text, check.url, content, user_agent, passed))
            work.rule.result = passed ? kTessalPassed : kTessalFailed;
    }
    std::vector<CAssertionNode> failed_plugins;
    std::vector<CAssertionNode> link_rules;
    if (global_rules_apply)
    {
        for (const CAssertionNode& rule : m_global_tessals.plugin_rules())
        {
            bool passed = true;
            if (m_plugins.verify(rule.text, check.url, content, user_agent, passed) && !passed)
                failed_plugins.push_back(rule);
        }
        link_rules = m_global_tessals.link_rules();
    }
    // A page without rules of its own, and without a global rule to record a failure of, needs
    // no hold of the main lock (most pages of most sites).
    if (check.own.empty() && failed_plugins.empty() && check.global_text.empty() &&
        link_rules.empty())
        return;

    std::lock_guard guard(m_lock);
    for (CTessalWork& work : check.own)
    {
        CAssertionNode& rule = work.rule;
        if (rule.is_text_rule())
        {
            if (rule.result == kTessalUndecided)
                rule.result = rule.is_presence_rule() ? kTessalFailed : kTessalPassed;
        }
        else if (!rule.is_plugin_rule())
        {
            CEvidence evidence{};
            if (evidence_of(rule, evidence))
                rule.result =
                    passes_evidence_test(*this, rule, page) ? kTessalPassed : kTessalFailed;
        }
        // The entry is written back only when it is still the rule the scan started with:
        // the user may have replaced the page's rules meanwhile.
        if (work.index < page->tessals().size())
        {
            CAssertionNode* entry = page->tessals()[work.index].get();
            if (entry && entry->failure_count == 0 && same_rule(*entry, rule))
                set_result(*entry, rule.result);
        }
    }
    if (!global_rules_apply)
        return;
    for (const CTessalWork& work : check.global_text)
    {
        const CAssertionNode& rule = work.rule;
        if (rule.result == kTessalFailed ||
            (rule.result == kTessalUndecided && rule.is_presence_rule()))
            record_global_failure(rule, page);
    }
    for (const CAssertionNode& rule : link_rules)
    {
        if (!passes_evidence_test(*this, rule, page))
            record_global_failure(rule, page);
    }
    for (const CAssertionNode& rule : failed_plugins)
        record_global_failure(rule, page);
}

// ---- External pages -------------------------------------------------------------------------

void CLinkGraph::check_external_page_tessals(CVFile& reader, CGraphNode* node, CError& status)
{
    std::vector<CTessalWork> entries;
    std::string url;
    bool check_frames = false;
    {
        std::lock_guard guard(m_lock);
        url = node->path();
        for (std::size_t i = 0; i < node->tessals().size(); ++i)
        {
            const CAssertionNode* entry = node->tessals()[i].get();
            if (!entry || entry->failure_count != 0)
                continue;
            entries.push_back(CTessalPageCheck::work_of(*entry, i));
            check_frames = check_frames || (entry->flags & kTessalCheckFrames) != 0;
        }
    }
    if (entries.empty())
        return;

    std::string text;
    if (!read_page_text(reader, text, status))
        return;
    std::vector<char> found(entries.size(), 0);
    const auto search = [&](const std::string& page_text, bool frame)
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const CAssertionNode& rule = entries[i].rule;
            if (found[i] || !rule.is_text_rule() ||
                (frame && (rule.flags & kTessalCheckFrames) == 0))
                continue;
            found[i] = text_rule_found(rule, page_text) ? 1 : 0;
        }
    };
    search(text, false);

    if (check_frames)
    {
        // Every frame is read before any rule is decided: one that cannot be read ends the
        // check. Each frame's text is searched and dropped, so only one is held at a time.
        std::vector<std::string> frames;
        std::string base;
        frame_urls_of(text, frames, base);
        std::unique_ptr<CVFile> frame_reader;
        if (!frames.empty())
        {
            try
            {
                frame_reader = std::make_unique<CVFile>();
            }
            catch (CError* e)
            {
                status = *e;
                return;
            }
            catch (const std::bad_alloc&)
            {
                status.set(CError::kOutOfMemory, "CLinkGraph", "check_external_page_tessals", url);
                return;
            }
            frame_reader->set_withhold_credentials(true);
        }
        std::string frame_text;
        for (const std::string& source : frames)
        {
            const std::string address = frame_address(source, base, url);
            if (address.empty())
                continue;
            CError st;
            frame_reader->open_url(address, st);
            if (st.ok())
                read_page_text(*frame_reader, frame_text, st);
            CError ignored;
            frame_reader->close(ignored);
            if (st.failed())
            {
                status = st;
                return;
            }
            search(frame_text, true);
            if (!is_link_checking())
                return;
        }
    }

    const int user_agent = user_agent_index();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        CAssertionNode& rule = entries[i].rule;
        if (rule.is_text_rule())
        {
            rule.result =
                (found[i] != 0) == rule.is_presence_rule() ? kTessalPassed : kTessalFailed;
            continue;
        }
        bool passed = false;
        if (!rule.is_plugin_rule())
            continue;
        m_plugins.load(rule.text);
        if (m_plugins.verify(rule.text, url, text.c_str(), user_agent, passed))
            rule.result = passed ? kTessalPassed : kTessalFailed;
    }

    std::lock_guard guard(m_lock);
    for (const CTessalWork& work : entries)
    {
        if (work.index >= node->tessals().size())
            continue;
        CAssertionNode* entry = node->tessals()[work.index].get();
        if (entry && entry->failure_count == 0 && same_rule(*entry, work.rule))
            set_result(*entry, work.rule.result);
    }
}

// ---- The Tessal folder ----------------------------------------------------------------------

bool CLinkGraph::apply_tessal_files(std::vector<CTessalFile> files, bool to_nodes)
{
    const std::string caption = global_caption();
    TessalList globals;
    std::unordered_map<std::string, TessalList> pages;
    for (CTessalFile& file : files)
    {
        if (file.address == caption)
            globals = std::move(file.tessals);
        else
            pages.emplace(std::move(file.address), std::move(file.tessals));
    }
    set_global_tessals(globals);

    std::lock_guard guard(m_lock);
    m_tessal_files = std::move(pages);
    m_tessal_files_read = true;
    if (!to_nodes)
        return true;
    bool ok = true;
    for (const auto& [address, rules] : m_tessal_files)
    {
        CGraphNode* node = find_node(address);
        if (!node)
        {
            try
            {
                auto created = std::make_unique<CGraphNode>();
                created->element.set_path(address);
                m_nodes.insert(created.get());
                node = created.release();
            }
            catch (const std::bad_alloc&)
            {
                ok = false;
                continue;
            }
        }
        load_tessals(node);
    }
    return ok;
}

bool CLinkGraph::load_all_tessals(std::string_view /*site_address*/, CError& err)
{
    std::vector<CTessalFile> files;
    const std::string folder = tessal_folder();
    const bool ok = folder.empty() || read_tessal_folder(folder, files, err);
    if (!apply_tessal_files(std::move(files), true))
    {
        err.set(CError::kOutOfMemory, "CLinkGraph", "load_all_tessals", "UNKNOWN");
        return false;
    }
    return ok;
}

bool CLinkGraph::save_all_tessals(CError& err)
{
    const std::string folder = tessal_folder();
    if (folder.empty())
    {
        err.set(CError::kPathNotFound, "CLinkGraph", "save_all_tessals", "Tessal");
        return false;
    }
    bool read = false;
    {
        std::lock_guard guard(m_lock);
        read = m_tessal_files_read;
    }
    if (!read)
    {
        // The files of pages the graph does not hold are kept, so they are read first.
        std::vector<CTessalFile> on_disk;
        CError ignored; // a file that cannot be read is of no use to keep
        read_tessal_folder(folder, on_disk, ignored);
        const std::string caption = global_caption();
        std::lock_guard guard(m_lock);
        for (CTessalFile& file : on_disk)
        {
            if (file.address != caption)
                m_tessal_files.emplace(std::move(file.address), std::move(file.tessals));
        }
        m_tessal_files_read = true;
    }
    // Taken under the lock, written without it.
    std::vector<CTessalFile> files;
    std::unordered_map<std::string, TessalList> saved;
    {
        std::lock_guard guard(m_lock);
        for (const CGraphNode* node : m_nodes)
        {
            CTessalFile file;
            file.address = node->path();
            for (const auto& rule : node->tessals())
            {
                if (rule && rule->failure_count == 0)
                    file.tessals.push_back(fresh_copy(*rule));
            }
            if (file.tessals.empty())
                continue;
            TessalList& kept = saved[file.address];
            for (const auto& rule : file.tessals)
                kept.push_back(fresh_copy(*rule));
            files.push_back(std::move(file));
        }
        // Pages the graph does not hold (beyond the level limit, or gone from the site) keep
        // the files they had.
        for (const auto& [address, rules] : m_tessal_files)
        {
            if (rules.empty() || find_node(address) || saved.contains(address))
                continue;
            CTessalFile file;
            file.address = address;
            TessalList& kept = saved[address];
            for (const auto& rule : rules)
            {
                if (!rule)
                    continue;
                file.tessals.push_back(fresh_copy(*rule));
                kept.push_back(fresh_copy(*rule));
            }
            files.push_back(std::move(file));
        }
    }
    CTessalFile globals;
    globals.address = global_caption();
    copy_global_tessals(globals.tessals);
    if (!globals.tessals.empty())
        files.push_back(std::move(globals));

    if (!replace_tessal_folder(folder, files, err))
        return false;
    std::lock_guard guard(m_lock);
    m_tessal_files = std::move(saved);
    m_tessal_files_read = true;
    return true;
}
