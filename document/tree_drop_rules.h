// tree_drop_rules.h: what a drop on the file tree does before anything is moved: the effect
// of a drag, and the checks of files and folders dropped from outside the program (from the
// desktop's file manager), which may only ever be copied into the site's own folder.
#pragma once

#include <string>
#include <vector>

/// Effects of a drag over the tree.
constexpr int kDropNone = 0;
constexpr int kDropCopy = 1;
constexpr int kDropMove = 2;

/// A drag from outside the program always copies; inside the tree a left-button drag with
/// Ctrl held copies and any other moves.
int tree_drag_effect(bool from_outside, bool right_button, bool ctrl);

/// What a drop of outside paths onto a folder of the site comes to.
struct COutsideDrop
{
    bool refused = false;
    std::string message; // why, when refused
    /// Dropped items that already lie in the site's folder: site paths ("/a.html", a folder's
    /// with a leading blank), moved or copied inside the site as a drag in the tree is.
    std::vector<std::string> site_items;
    /// Items from elsewhere, as absolute paths with symbolic links resolved: copied into the
    /// destination under their own names.
    std::vector<std::string> outside_items;
};

/// Checks the paths dropped onto the site folder destination (a site path, "/" for the root)
/// of the site kept in site_folder. A dropped symbolic link stands for what it leads to. The
/// whole drop is refused, with nothing to do, when the destination lies outside the site's
/// folder (a symbolic link on the way), when a path cannot be found, when one is the
/// destination itself, when a dropped folder holds the site's folder, or when a dropped
/// folder holds a symbolic link that leads out of it.
COutsideDrop check_outside_drop(const std::string& site_folder, const std::string& destination,
                                const std::vector<std::string>& dropped);
