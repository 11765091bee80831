// report_site_support.h: a local site whose graph and deployment tree a test fills by hand, held
// by a CSiteInfo as the document holds it.
#pragma once

#include "tests/engine/site_read_support.h"

#include "core/assertion_node.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/read/site_info.h"
#include "platform/profile.h"

#include <memory>
#include <string>

namespace report_test
{
/// A settings store and site roots for the hand-built sites of a test.
class CReportSiteTest : public site_read::CSiteReadTest
{
protected:
    void SetUp() override
    {
        CSiteReadTest::SetUp();
        set_site_roots("C:/site", "C:/site");
        set_case_sensitive(1);
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }
    void TearDown() override
    {
        set_site_roots("", "");
        set_case_sensitive(1);
        CSiteReadTest::TearDown();
    }
};

/// A Tessal rule with its outcome on a page, and the number of pages that fail it (for a global
/// rule).
inline std::unique_ptr<CAssertionNode> tessal_result(std::int32_t flags, const std::string& text,
                                                     std::int32_t outcome,
                                                     std::int32_t global_count)
{
    auto rule = std::make_unique<CAssertionNode>();
    rule->flags = flags;
    rule->text = text;
    rule->result = outcome;
    rule->failure_count = global_count;
    return rule;
}

/// One reading of the local site C:/site.
class CBuiltSite
{
public:
    CBuiltSite()
    {
        auto manager = std::make_unique<CSiteManager>(1);
        manager->set_base_url("C:/site");
        manager->set_site_root("C:/site");
        info.set_site_manager(std::move(manager));
        info.SiteAddress = "C:/site/";
    }
    CSiteManager& manager() { return *info.site_manager(); }

    /// A node read already; reached from the start page (level 1) unless orphan.
    CGraphNode* put(const std::string& path, int type, std::int32_t link_status,
                    bool external = false, bool orphan = false)
    {
        CElement e;
        e.set_path(path);
        e.set_type(type);
        e.set_link_status(link_status);
        e.set_external(external);
        CError err;
        CGraphNode* node = manager().graph().node_for_element(e, err, false);
        EXPECT_NE(node, nullptr) << path;
        const auto lock = manager().graph().lock();
        node->state = NodeState::Done;
        if (!orphan)
        {
            node->level = 1;
            node->level_pass = manager().graph().level_pass_number();
        }
        return node;
    }
    CGraphNode* graph_node(const std::string& path) { return manager().graph().lookup(path); }
    void link(CGraphNode* page, CGraphNode* target)
    {
        const auto lock = manager().graph().lock();
        page->outbound.push_back(target);
        target->add_inbound(page);
    }
    /// Enters the file in the deployment tree with its size and modification time.
    void file(const std::string& path, std::uint64_t size, std::int64_t modified = 0)
    {
        CError err;
        manager().remote_directory().insert_file(path, err);
        manager().remote_directory().set_all(path, 0x20, 1, modified, size, err);
    }

    CSiteInfo info;
};
} // namespace report_test
