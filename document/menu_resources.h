// menu_resources.h: plexarium's menus as data (the main menu and the panes' popups), the wx ids
// of the command numbers they send, and the labels of their items. The wx menus built from them
// are app/wx_menus.h's.
#pragma once

#include <string>
#include <vector>

/// What an update handler decides for one menu item or toolbar button.
struct CCommandUI
{
    /// Where the item is: 0 a toolbar button or popup, 1 the File menu, 2 the Edit menu.
    /// Handlers relabel an item only inside those two menus.
    int menu = 0;
    bool enabled = true;
    bool check_set = false;
    bool checked = false;
    bool text_set = false;
    std::string text;

    void enable(bool on) { enabled = on; }
    void set_check(bool on)
    {
        check_set = true;
        checked = on;
    }
    void set_text(std::string label)
    {
        text_set = true;
        text = std::move(label);
    }
    bool in_file_menu() const { return menu == 1; }
    bool in_edit_menu() const { return menu == 2; }
};

/// The wx id of a command number: the framework's standard numbers (57600 and up) lose 50000,
/// the program's own (32768 and up) 20000, and small numbers stay as they are. wx's stock ids
/// are not used: a focused text control answers their update events itself, which would take
/// the choice of the edit commands' target away from the main window.
int wx_id_of(int command);
/// The command number of a wx id; 0 when the id is no command's.
int command_of_wx_id(int wx_id);

/// One entry of a menu: a command with its text, a separator (id 0), or a submenu (id -1, its
/// text and entries). Texts are the resources' own: "\t" separates a shown shortcut, "\b"
/// right-aligns the rest.
struct CMenuEntry
{
    int id = 0;
    const char* text = nullptr;
    std::vector<CMenuEntry> entries;
};

constexpr int kMenuMain = 50;
constexpr int kMenuPageView = 51;
constexpr int kMenuFileTree = 53;
constexpr int kMenuListColumns = 271;
constexpr int kMenuQuorset = 283;
constexpr int kMenuDrag = 305;
constexpr int kMenuSourceLink = 317;

/// The main menu 50 (its popups in order) and the pane popups 51, 53, 271, 283, 305 and 317 (one
/// popup each), by resource number; an empty list for any other number.
const std::vector<CMenuEntry>& menu_resource(int resource);
/// The text of the first entry with that command number in the main menu, then the popups;
/// empty when no menu holds it.
std::string menu_text_of(int command);
/// The wx label of a menu text: "\b" becomes the shortcut separator, and a shortcut is kept
/// only when it is among keys, the command's own keys ("Ctrl+O", several separated by ","), so
/// that the Del shown in the Edit menu does not become a key the program takes.
std::string wx_menu_label(const std::string& text, const std::string& keys);
