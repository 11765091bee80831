// tessal_value_choices.cpp: every status and location counts; only the applet and ActiveX
// kinds filter by type.
#include "dialogs/tessal_value_choices.h"

#include "core/assertion_node.h"
#include "core/filter.h"
#include "engine/read/site_manager.h"

TessalValueChoices tessal_value_choices(const CSiteManager& manager, std::string page)
{
    // The page is moved into the closure and the manager is captured by reference, so each call
    // asks the manager as it is then and keeps no earlier result.
    return [&manager, page = std::move(page)](std::int32_t kind)
    {
        NodeList nodes;
        CError status;
        const CFilter every;
        const auto of_type = [](int type)
        {
            // Everything is hidden first and one type shown again, so the filter lets this type
            // alone through.
            CFilter filter;
            filter.hide_all_types();
            filter.show_type(type);
            return filter;
        };
        // The query is a pointer to a const member function, which lets the three node queries
        // share one body.
        const auto append = [&](void (CSiteManager::*query)(const std::string&, NodeList&, CError&,
                                                            const CFilter&) const,
                                const CFilter& filter)
        {
            // A fresh list for each query keeps the results in the order of the append calls.
            NodeList more;
            (manager.*query)(page, more, status, filter);
            nodes.insert(nodes.end(), more.begin(), more.end());
        };
        switch (kind)
        {
        case kTessalLink:
            append(&CSiteManager::outbound_nodes_of, every);
            append(&CSiteManager::frame_nodes_of, every);
            append(&CSiteManager::contained_nodes_of, every);
            break;
        case kTessalForm:
            append(&CSiteManager::outbound_nodes_of, every);
            break;
        case kTessalFrame:
            append(&CSiteManager::frame_nodes_of, every);
            break;
        case kTessalJavaApplet:
            append(&CSiteManager::contained_nodes_of, of_type(element_type::kJavaApplet));
            break;
        case kTessalActiveX:
            append(&CSiteManager::contained_nodes_of, of_type(element_type::kActiveX));
            break;
        default:
            // An unknown kind adds no nodes and so gives an empty list.
            break;
        }
        std::vector<std::string> out;
        for (const CGraphNode* node : nodes)
            out.push_back(node->path());
        return out;
    };
}
