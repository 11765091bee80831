// link_graph_scan.cpp: page scanning (every link of a page becomes a link of the graph), image
// maps, and the Quorset entries that stand for links a page's HTML does not show.
#include "engine/graph/link_graph.h"

#include "core/link_values.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/graph/graph_owner.h"
#include "engine/graph/link_graph_internal.h"
#include "engine/html/css_scan.h"
#include "engine/html/parse.h"
#include "engine/io/vfile.h"
#include "engine/util/engine_utilities.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

using link_graph_detail::publish_stat;

namespace
{
bool is_domino_page_command(int type)
{
    return type >= element_type::kDominoDatabase && type <= element_type::kDominoAgent;
}

// Types whose Quorset entry is something the page contains rather than a page it leads to.
bool is_contained_entry_type(int type)
{
    using namespace element_type;
    switch (type)
    {
    case kGIF:
    case kJPEG:
    case kBitmap:
    case kSound:
    case kVideo:
    case kJavaApplet:
    case kActiveX:
    case kPNG:
    case kStyleSheet:
        return true;
    default:
        return false;
    }
}

// A value of an applet tag resolved against the tag's codebase.
void join_codebase(const std::string& codebase, const std::string& value, std::string& out)
{
    if (codebase.empty())
        out = value;
    else
        join_path(codebase, value, out);
}
} // namespace

// ---- Page scanning --------------------------------------------------------------------------

void CLinkGraph::process_page(CGraphNode* page, CParse& parser, CError& status)
{
    std::string folder;
    std::string page_path; // the Quorset store's key, read here so its lock is taken alone
    CTessalPageCheck tessals;
    {
        std::lock_guard guard(m_lock);
        if (page->state != NodeState::ToParse || page->retired)
            return;
        page->state = NodeState::Done;
        page->element.set_link_status(kLinkFound);
        std::string file;
        split_url(page->target().empty() ? page->path() : page->target(), folder, file);
        page_path = page->path();
        collect_page_tessals(page, tessals);
    }
    complete_page_tessals(tessals, parser);
    // The META tags are collected here and written with the title, flags and background in
    // one hold of the main lock at the end.
    std::vector<CMetaData> meta;
    std::string joined;
    std::string refresh;
    // The links are collected while the page is tokenized and linked in one hold of the main
    // lock afterwards, so the agents do not queue on the lock link by link.
    CPageLinks links;
    while (!parser.is_done() && is_scanning() && check_free_memory())
    {
        const std::string& base = parser.base_url();
        TessalTextClass text_class = TessalTextClass::Tag;
        switch (parser.kind())
        {
        case token_kind::kApplet:
            join_codebase(parser.second_url(), parser.link_url(), joined);
            links.add(joined, base, kLinkApplet, false);
            for (const std::string* archive : {&parser.third_url(), &parser.fourth_url()})
            {
                if (archive->empty())
                    continue;
                join_codebase(parser.second_url(), *archive, joined);
                links.add(joined, base, kLinkApplet, false);
            }
            break;
        case token_kind::kObject:
            links.add(parser.link_url(), base, kLinkObject, false);
            break;
        case token_kind::kForm:
            links.add(parser.link_url(), base, kLinkForm, parser.posts());
            break;
        case token_kind::kFrame:
            links.add(parser.link_url(), base, kLinkFrame, false);
            break;
        case token_kind::kLink:
            links.add(parser.link_url(), base, kLinkAnchor, false);
            break;
        case token_kind::kSource:
            links.add(parser.link_url(), base, kLinkSource, false);
            break;
        case token_kind::kSourceAndSecond:
            links.add(parser.link_url(), base, kLinkSecondRef, false);
            links.add(parser.second_url(), base, kLinkSecondRef, false);
            break;
        case token_kind::kMeta:
        {
            const std::string& name = parser.link_url();
            const std::string& content = parser.second_url();
            meta.push_back({name, content});
            if (!equals_no_case(name, "refresh") || content.empty())
                break;
            CError value_status;
            parse_primary_link_value(refresh, content, value_status);
            if (value_status.ok())
                links.add(refresh, "", kLinkRefresh, false);
            else if (value_status.get_code() != 32) // a refresh without a URL is no link
                status = value_status;
            break;
        }
        case token_kind::kText:
            text_class = TessalTextClass::Display;
            break;
        case token_kind::kCommentLine:
            text_class = TessalTextClass::None;
            break;
        default:
            break;
        }
        for (const CParse::CTokenLink& further : parser.token_links())
            links.add(further.url, base, further.object ? kLinkObject : kLinkSource, false);
        check_tessal_text(tessals, parser.token(), text_class);
        if (parser.kind() == token_kind::kTitle)
            check_tessal_text(tessals, parser.title(), TessalTextClass::Display);
        parser.next(status);
    }
    // The title, flags, background and META tags are written in the hold that links the page's
    // links, so a page costs the agents one hold of the main lock for all it found.
    CPageRecord record;
    record.meta = std::move(meta);
    record.title = parser.title();
    decode_link(record.title);
    record.flags = parser.page_flags();
    record.background = parser.background();
    if (!url_extension(record.background).empty() && !record.background.starts_with('/'))
    {
        const std::string& base = parser.base_url();
        record.background = CElement(record.background, base.empty() ? folder : base).get_path();
    }
    add_page_links(links, folder, page_path, page, &record);

    // Stored Quorset entries are links the page's HTML does not show.
    CopyableStringList entries;
    {
        std::lock_guard guard(m_quorset_lock);
        if (const CActivePageNode* set = m_quorset.find(page_path))
            entries = set->entries;
    }
    for (const std::string& entry : entries)
        add_quorset_link(entry, page);

    finish_page_tessals(tessals);
    publish_stat(record.is_html_page ? kStatPage : kStatFileWithFlags, record.flags);
}

void CLinkGraph::process_image_map(CGraphNode* node, CParse& parser, CError& status)
{
    std::string folder;
    {
        std::lock_guard guard(m_lock);
        node->element.set_link_status(kLinkFound);
        std::string file;
        split_url(node->path(), folder, file);
    }
    CTessalPageCheck tessals = prepare_page_tessals(node, parser);
    while (!parser.is_done() && is_scanning())
    {
        add_link(parser.link_url(), kLinkAnchor, "", folder, node, false);
        check_tessal_text(tessals, parser.token(), TessalTextClass::Tag);
        parser.next(status);
    }
    finish_page_tessals(tessals);
}

void CLinkGraph::process_word_document(CGraphNode* node, CParse& parser, CError& status)
{
    if (!is_word_processor_available())
        return;
    std::string folder;
    {
        std::lock_guard guard(m_lock);
        node->element.set_link_status(kLinkFound);
        std::string file;
        split_url(node->path(), folder, file);
    }
    // The document is read with no lock held; only the links are added under it.
    std::vector<std::string> addresses;
    CWordDocument().read_hyperlinks(parser.document_path(), addresses, status);
    for (const std::string& address : addresses)
        add_link(address, kLinkAnchor, "", folder, node, false);
}

void CLinkGraph::process_style_sheet(CGraphNode* sheet, CVFile& file, CError& status)
{
    (void)status; // a failed read shows in the reader's buffer status, as for a page
    std::string folder;
    std::string sheet_path;
    {
        std::lock_guard guard(m_lock);
        if (sheet->retired)
            return;
        std::string name;
        sheet_path = sheet->path();
        split_url(sheet_path, folder, name);
    }
    CCssScanner css;
    CPageLinks links;
    std::unordered_set<std::string> seen;
    const auto take = [&]
    {
        for (CCssLink& link : css.take_links())
        {
            decode_link(link.url);
            if (seen.size() < kMaxStyleSheetLinks && seen.insert(link.url).second)
                links.add(link.url, "", kLinkSource, false);
        }
    };
    while (is_scanning() && file.fill_if_used_up())
    {
        const std::string_view piece = file.unread();
        css.feed(piece);
        file.consume(piece.size());
        take();
    }
    css.finish();
    take();
    add_page_links(links, folder, sheet_path, sheet);
}

void CLinkGraph::append_link(CGraphNode* page, CGraphNode* target, int kind)
{
    std::lock_guard guard(m_lock);
    target = settle_link(page, target);
    if (!target)
        return;
    switch (kind)
    {
    case kLinkAnchor:
    case kLinkForm:
        page->outbound.push_back(target);
        break;
    case kLinkFrame:
        page->frames.push_back(target);
        break;
    default:
        page->contained.push_back(target);
        break;
    }
}

void CLinkGraph::add_link(std::string_view link, int kind, std::string_view base,
                          std::string_view folder, CGraphNode* page, bool posted)
{
    check_free_memory(); // keeps the allocator's mode current; a page stops elsewhere
    if (link.empty() || link.starts_with('#') || names_no_file(link))
        return;
    const CNodeHold hold(*this); // the target found stays allocated until its entry is made
    CElement e(link, base.empty() ? folder : base);
    {
        std::lock_guard guard(m_lock);
        if (compare_names(e.get_path(), page->path()) == 0)
        {
            page->add_inbound(page);
            append_link(page, page, kind == kLinkAnchor || kind == kLinkFrame ? kind : kLinkSource);
            return;
        }
    }
    switch (kind)
    {
    case kLinkForm:
        add_form_link(e, page, posted);
        return;
    case kLinkApplet:
        add_applet_link(e, page);
        return;
    case kLinkObject:
        e.set_type(element_type::kActiveX);
        break;
    default:
        break;
    }
    if (CGraphNode* target = link_target(e, page, false))
        append_link(page, target, kind);
}

void CLinkGraph::CPageLinks::add(std::string_view link, std::string_view base, int kind,
                                 bool posted)
{
    if (m_entries.size() >= kMaxEntries)
        return;
    std::string key;
    key.reserve(link.size() + base.size() + 2);
    key += static_cast<char>('0' + kind);
    key += base;
    key += '\n';
    key += link;
    if (++m_repeats[key] > kMaxRepeats)
        return;
    const std::size_t link_at = m_text.size();
    m_text.append(link);
    const std::size_t base_at = m_text.size();
    m_text.append(base);
    m_entries.push_back({link_at, link.size(), base_at, base.size(), kind, posted});
}

void CLinkGraph::add_page_links(const CPageLinks& links, std::string_view folder,
                                std::string_view page_path, CGraphNode* page, CPageRecord* record)
{
    // The elements are made and their paths hashed with no lock held; only the linking
    // needs it.
    std::vector<CElement> elements;
    std::vector<std::uint32_t> hashes;
    elements.reserve(links.entries().size());
    hashes.reserve(links.entries().size());
    for (const CPageLinks::CEntry& entry : links.entries())
    {
        check_free_memory(); // keeps the allocator's mode current; a page stops elsewhere
        const std::string_view link = links.link_of(entry);
        const std::string_view base = links.base_of(entry);
        if (entry.kind == kLinkForm || entry.kind == kLinkApplet || link.empty() ||
            link.starts_with('#') || names_no_file(link))
        {
            elements.emplace_back();
            hashes.push_back(0);
            continue;
        }
        elements.emplace_back(link, base.empty() ? folder : base);
        if (entry.kind == kLinkObject)
            elements.back().set_type(element_type::kActiveX);
        hashes.push_back(NodeMap::hash(elements.back().get_path()));
    }

    // Each list is grown once to the size the page needs (growing link by link would leave
    // up to half of it unused, for as long as the graph lives): one entry per link that names
    // a file, a link to the page itself in the list add_link gives it.
    std::size_t frames = 0;
    std::size_t outbound = 0;
    std::size_t contained = 0;
    for (std::size_t i = 0; i < elements.size(); ++i)
    {
        const CPageLinks::CEntry& entry = links.entries()[i];
        const std::string_view link = links.link_of(entry);
        if (link.empty() || link.starts_with('#') || names_no_file(link))
            continue;
        int kind = entry.kind;
        if (kind != kLinkForm && kind != kLinkApplet &&
            compare_names(elements[i].get_path(), page_path) == 0)
            kind = kind == kLinkAnchor || kind == kLinkFrame ? kind : kLinkSource;
        frames += kind == kLinkFrame ? 1 : 0;
        outbound += kind == kLinkAnchor || kind == kLinkForm ? 1 : 0;
        contained += kind != kLinkFrame && kind != kLinkAnchor && kind != kLinkForm ? 1 : 0;
    }

    const CNodeHold hold(*this); // the targets found stay allocated until their entries are made
    int queued = 0;
    link_graph_detail::CDeferredStats stats; // published once the lock is released
    std::unique_lock guard(m_lock);
    page->frames.reserve(page->frames.size() + frames);
    page->outbound.reserve(page->outbound.size() + outbound);
    page->contained.reserve(page->contained.size() + contained);
    for (std::size_t i = 0; i < elements.size(); ++i)
    {
        const CPageLinks::CEntry& entry = links.entries()[i];
        const std::string_view link = links.link_of(entry);
        if (entry.kind == kLinkForm || entry.kind == kLinkApplet)
        {
            if (guard.owns_lock())
                guard.unlock();
            add_link(link, entry.kind, links.base_of(entry), folder, page, entry.posted);
            continue;
        }
        if (link.empty() || link.starts_with('#') || names_no_file(link))
            continue;
        if (!guard.owns_lock())
            guard.lock();
        const CElement& e = elements[i];
        const int kind = entry.kind;
        if (compare_names(e.get_path(), page->path()) == 0)
        {
            page->add_inbound(page);
            append_link(page, page, kind == kLinkAnchor || kind == kLinkFrame ? kind : kLinkSource);
            continue;
        }
        if (CGraphNode* target = link_target_locked(e, hashes[i], page, false, queued))
            append_link(page, target, kind);
    }
    if (record)
    {
        if (!guard.owns_lock())
            guard.lock();
        CElement& pe = page->element;
        for (const CMetaData& m : record->meta)
            pe.add_meta_tag(m.name, m.content);
        pe.set_title(record->title);
        pe.set_content_flags(record->flags);
        pe.set_background(record->background);
        record->is_html_page = pe.get_type() == element_type::kHTMLPage;
    }
    if (guard.owns_lock())
        guard.unlock();
    stats.publish();
    for (; queued > 0 && m_owner; --queued)
        m_owner->wake_counted_agent();
}

void CLinkGraph::add_form_link(CElement& e, CGraphNode* page, bool posted)
{
    const int type = e.get_type();
    if (type != element_type::kNetData && type != element_type::kMailto &&
        !is_domino_page_command(type))
        e.set_type(element_type::kCGI);
    if (e.is_default_page())
    {
        // The server, not the guessed file name, answers a form sent to a folder.
        std::string path = folder_with_query(e.get_path());
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        e.set_path(path);
        e.set_default_page(false);
    }
    CopyableStringList entries;
    if (is_over_http())
    {
        std::string page_path;
        {
            std::lock_guard main(m_lock);
            page_path = page->path();
        }
        std::lock_guard quorset(m_quorset_lock);
        if (const CActivePageNode* set = m_quorset.find(page_path))
            entries = set->entries;
    }
    bool matched = false;
    if (!entries.empty())
    {
        const std::string action = e.get_path();
        for (const std::string& entry : entries)
        {
            const std::size_t query = entry.rfind('?');
            const std::string_view before = query == std::string::npos
                                                ? std::string_view{}
                                                : std::string_view(entry).substr(0, query);
            if (before != action)
                continue;
            e.set_path(entry);
            if (CGraphNode* target = link_target(e, page, posted))
                append_link(page, target, kLinkForm);
            matched = true;
        }
    }
    if (matched)
        return;
    if (CGraphNode* target = link_target(e, page, posted))
        append_link(page, target, kLinkForm);
}

void CLinkGraph::add_applet_link(CElement& e, CGraphNode* page)
{
    if (!url_extension(e.get_path()).empty())
    {
        e.set_type(element_type::kJavaApplet);
        if (CGraphNode* target = link_target(e, page, false))
            append_link(page, target, kLinkApplet);
        return;
    }
    // A code name without extension names a class file; the bare name stays reachable as an
    // alias node that stands for it.
    const std::string bare = e.get_path();
    std::string key = bare;
    const int type = e.get_type();
    if (type == element_type::kDominoDatabase || type == element_type::kDominoDocument ||
        type == element_type::kDominoView)
        key = key.substr(0, key.find('?'));
    e.set_path(key + ".class");
    e.set_type(element_type::kJavaApplet);
    CGraphNode* target = link_target(e, page, false);
    if (!target)
        return;
    std::lock_guard guard(m_lock);
    if (!find_node(key) && !find_node(bare))
    {
        try
        {
            auto alias = std::make_unique<CGraphNode>(e);
            alias->element.set_path(bare);
            alias->state = NodeState::Redirect;
            alias->set_target(e.get_path());
            m_nodes.set(alias.get());
            static_cast<void>(alias.release()); // the map owns it now
        }
        catch (const std::bad_alloc&)
        {
            // Without the alias node the applet is still linked under its class name.
        }
    }
    if (!target->has_alias_name(bare))
        target->own_alias_names().push_back(bare);
    append_link(page, target, kLinkApplet);
}

void CLinkGraph::add_quorset_link(std::string_view entry, CGraphNode* page)
{
    const CNodeHold hold(*this); // the target found stays allocated until its entry is made
    if (entry.find('?') != std::string_view::npos)
    {
        if (!is_over_http() && get_internet_site_root().empty())
            return;
        std::lock_guard guard(m_lock);
        if (const CGraphNode* node = find_node(entry);
            node &&
            std::find(node->inbound.begin(), node->inbound.end(), page) != node->inbound.end())
            return;
    }
    const CElement e(entry.starts_with('/') ? entry.substr(1) : entry, "/");
    CGraphNode* target = nullptr;
    {
        std::lock_guard guard(m_lock);
        if (compare_names(e.get_path(), page->path()) == 0)
        {
            page->add_inbound(page);
            target = page;
        }
    }
    if (!target)
        target = link_target(e, page, false);
    if (!target)
        return;
    append_link(page, target, is_contained_entry_type(e.get_type()) ? kLinkSource : kLinkAnchor);
}

// ---- Quorset entries ------------------------------------------------------------------------

void CLinkGraph::quorset_entries_of(std::string_view page_url, CopyableStringList& out) const
{
    out.clear();
    std::lock_guard guard(m_quorset_lock);
    if (const CActivePageNode* set = m_quorset.find(page_url))
        out = set->entries;
}

void CLinkGraph::add_quorset_entry(std::string_view page_url, const CElement& link, bool posted)
{
    const CNodeHold hold(*this); // the target found stays allocated until its entry is made
    std::size_t count = 0;
    {
        std::lock_guard guard(m_quorset_lock);
        CActivePageNode set;
        if (const CActivePageNode* stored = m_quorset.find(page_url))
            set = *stored;
        set.entries.push_back(link.get_path());
        count = set.entries.size();
        m_quorset.store(page_url, set);
        m_quorset.count_change();
    }
    CGraphNode* page = nullptr;
    {
        std::lock_guard guard(m_lock);
        page = final_node(find_node(page_url));
        if (!page)
            return;
        const std::string& path = link.get_path();
        const std::size_t query = path.find('?');
        if (query != std::string::npos && count == 1)
        {
            // The first recorded request replaces the page's plain link to the form target.
            if (CGraphNode* plain = find_node(std::string_view(path).substr(0, query)))
            {
                const std::size_t links = static_cast<std::size_t>(
                    std::count(page->outbound.begin(), page->outbound.end(), plain) +
                    std::count(page->contained.begin(), page->contained.end(), plain) +
                    std::count(page->frames.begin(), page->frames.end(), plain));
                unlink_target(page, plain);
                // One inbound entry per link entry, so the plain node is dropped only when
                // nothing else links to it.
                for (std::size_t i = 0; i < links; ++i)
                    unlink_inbound(plain, page, i + 1 < links);
            }
        }
    }
    resume_scanning();
    if (CGraphNode* target = link_target(link, page, posted))
        append_link(page, target, kLinkAnchor);
}

void CLinkGraph::remove_quorset_entry(std::string_view page_url, std::string_view entry_url)
{
    const CNodeHold hold(*this); // the target found stays allocated until its entry is made
    CGraphNode* page = nullptr;
    CGraphNode* entry = nullptr;
    {
        std::lock_guard guard(m_lock);
        page = final_node(find_node(page_url));
    }
    {
        std::lock_guard guard(m_lock);
        entry = final_node(find_node(entry_url));
    }
    if (!page || !entry)
        return;
    {
        std::lock_guard guard(m_quorset_lock);
        CActivePageNode set;
        if (const CActivePageNode* stored = m_quorset.find(page_url))
            set = *stored;
        if (set.entries.size() > 1 || set.ignore_flag != 0)
        {
            const auto it =
                std::find_if(set.entries.begin(), set.entries.end(),
                             [&](const std::string& s) { return equals_no_case(s, entry_url); });
            if (it != set.entries.end())
                set.entries.erase(it);
            m_quorset.store(page_url, set);
        }
        else
            m_quorset.remove(page_url);
        m_quorset.count_change();
    }
    std::lock_guard guard(m_lock);
    const std::size_t links =
        static_cast<std::size_t>(std::count(page->outbound.begin(), page->outbound.end(), entry) +
                                 std::count(page->contained.begin(), page->contained.end(), entry) +
                                 std::count(page->frames.begin(), page->frames.end(), entry));
    unlink_target(page, entry);
    for (std::size_t i = 0; i < links; ++i)
        unlink_inbound(entry, page, i + 1 < links);
}

std::int32_t CLinkGraph::quorset_flag_of(std::string_view page_url) const
{
    std::lock_guard guard(m_quorset_lock);
    const CActivePageNode* set = m_quorset.find(page_url);
    return set ? set->ignore_flag : 0;
}

void CLinkGraph::toggle_quorset_flag(std::string_view page_url)
{
    std::lock_guard guard(m_quorset_lock);
    CActivePageNode set;
    if (const CActivePageNode* stored = m_quorset.find(page_url))
        set = *stored;
    set.ignore_flag = set.ignore_flag != 0 ? 0 : 1;
    m_quorset.store(page_url, set);
    m_quorset.count_change();
    // A file that cannot be written leaves the flag changed in memory; the next save of the
    // page writes it.
    CError ignored;
    m_quorset.save_entry(page_url, nullptr, ignored);
}

bool CLinkGraph::has_quorset_entries(std::string_view page_url) const
{
    std::lock_guard guard(m_quorset_lock);
    const CActivePageNode* set = m_quorset.find(page_url);
    return set && !set->entries.empty();
}
