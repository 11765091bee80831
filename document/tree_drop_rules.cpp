/*
 * Decides what a drag on the tree does and sorts paths dropped from outside, without moving or
 * copying anything. Paths are made canonical first, so the containment tests compare real places
 * and not symbolic links. Each dropped path then either goes to the list of items inside the site
 * or the list of those outside, or refuses the whole drop.
 */
#include "document/tree_drop_rules.h"

#include <filesystem>

namespace fs = std::filesystem;

int tree_drag_effect(bool from_outside, bool right_button, bool ctrl)
{
    // Ctrl counts only for a left-button drag; with the right button the effect stays a move.
    if (from_outside || (!right_button && ctrl))
        return kDropCopy;
    return kDropMove;
}

namespace
{
// inner is outer or lies below it (both canonical).
bool is_within(const fs::path& inner, const fs::path& outer)
{
    auto o = outer.begin();
    auto i = inner.begin();
    // Compares whole path components, so "/site2" does not count as lying within "/site".
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}

// The first symbolic link below folder (canonical) whose target lies outside it.
std::string link_leaving(const fs::path& folder)
{
    std::error_code ec;
    // The iterator does not follow links to folders, so it stays below folder and cannot run in
    // circles.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        if (!it->is_symlink(ec))
            continue;
        const fs::path target = fs::weakly_canonical(it->path(), ec);
        // A link that cannot be resolved is reported as well, as if it led outside.
        if (ec || !is_within(target, folder))
            return it->path().string();
    }
    return {};
}

COutsideDrop refuse(std::string message)
{
    COutsideDrop drop;
    drop.refused = true;
    drop.message = std::move(message);
    return drop;
}
} // namespace

COutsideDrop check_outside_drop(const std::string& site_folder, const std::string& destination,
                                const std::vector<std::string>& dropped)
{
    std::error_code ec;
    const fs::path site = fs::canonical(site_folder, ec);
    if (ec)
        return refuse("The site's folder " + site_folder + " cannot be found.");
    if (destination.empty() || destination.front() != '/' ||
        destination.find("/../") != std::string::npos || destination.ends_with("/.."))
        return refuse("The files can only be copied into the site's folder.");
    // The test above sees only the written path; this one also catches a symbolic link on the way
    // that leads out of the site.
    const fs::path target = fs::canonical(site_folder + destination, ec);
    if (ec || !is_within(target, site) || !fs::is_directory(target, ec))
        return refuse("The files can only be copied into the site's folder.");

    COutsideDrop drop;
    for (const std::string& name : dropped)
    {
        const fs::path item = fs::canonical(name, ec);
        if (ec)
            return refuse("The file " + name + " cannot be found.");
        if (item == target)
            return refuse("You cannot drag a file onto itself.");
        const bool folder = fs::is_directory(item, ec);
        // Must come before the next test: the site's folder lies within itself and would otherwise
        // pass as one of its own items.
        if (folder && is_within(site, item))
            return refuse("The folder " + name +
                          " holds the site itself, so it cannot be copied into the site.");
        if (is_within(item, site))
        {
            // With the site at "/w/site", the folder "/w/site/img" becomes " /img".
            std::string path = "/" + item.lexically_relative(site).generic_string();
            drop.site_items.push_back(folder ? " " + path : path);
            continue;
        }
        if (folder)
            if (const std::string link = link_leaving(item); !link.empty())
                return refuse("The folder " + name + " holds a link that leads out of it (" + link +
                              "), so it is not copied into the site.");
        drop.outside_items.push_back(item.string());
    }
    return drop;
}
