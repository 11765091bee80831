// menu_resources.cpp: the menus of plexarium as the resources hold them.
#include "document/menu_resources.h"

#include <map>

namespace
{

using Menu = std::vector<CMenuEntry>;

CMenuEntry sep()
{
    return {};
}

CMenuEntry item(int id, const char* text)
{
    return {id, text, {}};
}

CMenuEntry sub(const char* text, Menu entries)
{
    return {-1, text, std::move(entries)};
}

Menu open_with(int editor, int notepad, int wordpad, int other)
{
    return {item(editor, "&Editor"), item(notepad, "&Notepad"), item(wordpad, "&WordPad"),
            item(other, "&Other...")};
}

Menu main_menu()
{
    return {
        sub("&File", {item(32844, "&Open Site...\tCtrl+O"),
                      item(33850, "&Compare Sites..."),
                      item(57603, "&Save Site\tCtrl+S"),
                      item(57604, "S&ave Site As..."),
                      item(32964, "&Deploy Site..."),
                      item(32842, "Save Source V&iew Changes"),
                      sep(),
                      item(32802, "Go To &Home Page"),
                      item(32849, "S&top Reading Site"),
                      item(32843, "&Reload Current Site"),
                      sep(),
                      item(32815, "Export &List View..."),
                      sep(),
                      item(57606, "Print Set&up..."),
                      item(32841, "Print Pre&view..."),
                      item(57607, "&Print...\tCtrl+P"),
                      sep(),
                      item(32845, "Site 1"),
                      item(32846, "Site 2"),
                      item(32847, "Site 3"),
                      item(32848, "Site 4"),
                      sep(),
                      item(57665, "E&xit")}),
        sub("&Edit", {item(57643, "&Undo\tCtrl+Z"),
                      sep(),
                      item(57635, "Cu&t\tCtrl+X"),
                      item(57634, "&Copy\tCtrl+C"),
                      item(57637, "&Paste\tCtrl+V"),
                      item(32854, "&Delete\tDel"),
                      sep(),
                      item(32861, "Select &All\tCtrl+A"),
                      sep(),
                      item(32910, "&Ignore This Page"),
                      sep(),
                      item(32811, "Cr&eate a New Folder"),
                      item(32812, "Create a New &HTML File"),
                      sep(),
                      item(57636, "&Find...\tCtrl+F"),
                      item(32856, "Find &Next\tF3"),
                      item(57641, "&Replace...\tCtrl+H"),
                      item(32858, "&Global Find..."),
                      item(32859, "G&lobal Replace..."),
                      sep(),
                      item(32820, "Tessal&s..."),
                      item(32821, "Glo&bal Tessals...")}),
        sub("&View",
            {item(32804, "&Page View\bF5"), item(32809, "&List View\bF6"),
             item(32806, "&Source View\bF7"), item(32807, "Site P&roperties View\bF8"),
             item(32805, "&Browser View\bF9"), item(32808, "&Quorset View\bF10"), sep(),
             item(32943, "Site &HTML Reports"), item(32948, "&Comparison HTML Reports"), sep(),
             sub("&Zoom",
                 {item(32831, "&50%"), item(32834, "&75%"), item(32832, "&100%"),
                  item(32835, "15&0%"), item(32833, "&200%"), sep(), item(32838, "&Zoom to Fit")}),
             sep(), item(32862, "E&xpand All Folders"), item(32863, "Collapse All &Folders"), sep(),
             item(32855, "Pr&operties...\bAlt+Enter"), sep(), item(32818, "Baseline S&ite\bCtrl+T"),
             item(32819, "Comparison Si&te\bCtrl+T")}),
        sub("&List View",
            {sub("&Files and Links",
                 {item(32772, "&All Files and Links"), item(32773, "A&ll Files"),
                  item(32774, "&HTML Pages"), item(32770, "&Image Files"),
                  item(32784, "&Video Files"), item(32785, "&Sound Files"),
                  item(32786, "&CGI Scripts"), item(32787, "&Java Applets"),
                  item(32788, "Active&X Controls"), item(32930, "Ad&obe Acrobat Documents"),
                  item(32789, "Ima&ge Maps"), item(32932, "Cascading St&yle Sheets"),
                  item(32769, "Links to &External Sites"), item(32777, "&Mailto Links"),
                  item(32974, "Mar&ked For Deployment"),
                  sub("Lotus &Domino",
                      {item(32933, "&Databases"), item(32934, "&Views"), item(32931, "Do&cuments"),
                       item(32936, "&Forms"), item(32937, "&Navigators"), item(32941, "&Agents"),
                       item(32940, "&Searches")})}),
             sub("Probl&ems",
                 {item(32782, "&All Problems"), item(32776, "Pages with &Broken Links"),
                  item(32768, "Links &Not Found"),
                  item(32783, "Pa&ges with Broken Links - Details"), item(32791, "Failed &Tessals"),
                  item(32781, "Permanently &Moved Pages"), item(32779, "Slo&wly Downloading Pages"),
                  item(32780, "Files with &Viruses"), item(32775, "&Orphan Files")}),
             sub("&Pages With",
                 {item(32790, "&Tessals"), item(32798, "&Active Content"), item(32771, "&Java"),
                  item(32778, "Java&Script"), item(32797, "Active&X"), item(32796, "&VB Script"),
                  item(32794, "&Frames"), item(32795, "For&ms")})}),
        sub("&Tools", {item(32822, "Vorda Senti&nex"), item(32813, "Launch &Editor\bCtrl-E"), sep(),
                       item(32801, "&Check Links to External Pages Now"),
                       item(32942, "&Generate Site HTML Reports..."), item(32803, "&Send Mail..."),
                       sep(), item(32840, "Pre&ferences...")}),
        sub("&Help",
            {item(57667, "&Help Topics"), sep(),
             item(32874, "Vorda Plexarium &Tips and Techniques"),
             item(32873, "Welcome &Screen and Tip of the Day..."), sep(),
             item(32875, "Vorda on the &Web"), item(32876, "Vorda Plexarium &Online Tutorial"),
             item(57664, "&About Vorda Plexarium...")}),
    };
}

Menu page_view_popup()
{
    return {
        sub("Plexarium", {item(32853, "Move to Center"), sep(), item(32799, "&Re-Check Link"),
                          item(32954, "F&ix Link"), sep(), item(32965, "Mar&k For Deployment"),
                          item(32966, "&UnMark For Deployment"), sep(), item(32806, "&Source View"),
                          item(32805, "&Browser View"), item(32911, "&Quorset View"), sep(),
                          sub("&Open With", open_with(32852, 32869, 32870, 32871)),
                          item(32823, "Save External Changes"), sep(), item(32824, "De&fect..."),
                          item(32820, "T&essals..."), sep(), item(32855, "&Properties...")})};
}

Menu file_tree_popup()
{
    return {sub("Plexarium", {item(32830, "&View Links"),
                              item(32799, "Re-Check &Link"),
                              item(32954, "F&ix Link"),
                              sep(),
                              item(32965, "Mar&k For Deployment"),
                              item(32966, "&UnMark For Deployment"),
                              sep(),
                              item(32811, "Create a New &Folder"),
                              item(32812, "Create a New &HTML File"),
                              sep(),
                              item(32806, "&Source View"),
                              item(32805, "&Browser View"),
                              item(32911, "&Quorset View"),
                              sep(),
                              sub("&Open With", open_with(32852, 32869, 32870, 32871)),
                              item(32823, "Save &External Changes"),
                              sep(),
                              item(32824, "&Defect..."),
                              item(32820, "T&essals..."),
                              sep(),
                              item(57635, "Cu&t"),
                              item(57634, "&Copy"),
                              item(57637, "&Paste"),
                              item(32854, "&Delete"),
                              item(32857, "Rena&me"),
                              sep(),
                              item(32855, "P&roperties..."),
                              item(32963, "P&roperties...")})};
}

Menu list_column_popup()
{
    return {sub("List View Column Control",
                {sub("&Add Column", {item(32883, "&Filename"),
                                     item(32900, "E&xtension"),
                                     item(33898, "&HTTP Code"),
                                     item(32882, "&Title"),
                                     item(32884, "&Author"),
                                     item(32956, "&Background"),
                                     item(32885, "File &Size"),
                                     item(32887, "&Last Modified"),
                                     item(32886, "&Date Created"),
                                     item(32952, "&Width"),
                                     item(32953, "Hei&ght"),
                                     item(32895, "Total File Si&ze"),
                                     item(33899, "&Virus"),
                                     item(32960, "Status"),
                                     item(32961, "Group"),
                                     item(32962, "Release Date"),
                                     item(32888, "&Inbound Links"),
                                     item(32889, "&Outbound Links"),
                                     item(32890, "&External Links"),
                                     item(32896, "A&ctual Download Speed"),
                                     item(32892, "&28.8 Download Speed"),
                                     item(32893, "ISD&N Download Speed"),
                                     item(32894, "T&1 Download Speed")}),
                 item(32901, "&Delete Column"), item(32902, "&Reset Columns")})};
}

Menu quorset_popup()
{
    return {sub("Quorset View", {item(32907, "&View Links"), sep(), item(32903, "&Delete"), sep(),
                                 item(32906, "&Source View"), item(32905, "&Browser View"), sep(),
                                 item(32904, "&Properties")})};
}

Menu drag_popup()
{
    return {sub("Drag", {item(32912, "&Move Here"), item(32913, "&Copy Here"), sep(),
                         item(32914, "Ca&ncel")})};
}

Menu source_link_popup()
{
    return {sub("Plexarium", {item(32817, "Filename"),
                              sep(),
                              item(32915, "Re-Check &Link"),
                              item(32955, "F&ix Link"),
                              sep(),
                              item(32916, "Pa&ge View"),
                              item(32917, "&Source View"),
                              item(32918, "&Browser View"),
                              item(32919, "&Quorset View"),
                              sep(),
                              sub("&Open With", open_with(32920, 32921, 32922, 32923)),
                              item(32927, "Save External Changes"),
                              sep(),
                              item(32925, "&Defect..."),
                              item(32926, "T&essals..."),
                              sep(),
                              item(32864, "Cu&t"),
                              item(32865, "&Copy"),
                              item(32867, "&Paste"),
                              item(32854, "&Delete"),
                              sep(),
                              item(32924, "P&roperties...")})};
}

const std::map<int, Menu>& all_menus()
{
    static const std::map<int, Menu> menus = {
        {kMenuMain, main_menu()},
        {kMenuPageView, page_view_popup()},
        {kMenuFileTree, file_tree_popup()},
        {kMenuListColumns, list_column_popup()},
        {kMenuQuorset, quorset_popup()},
        {kMenuDrag, drag_popup()},
        {kMenuSourceLink, source_link_popup()},
    };
    return menus;
}

const char* find_text(const Menu& entries, int command)
{
    for (const CMenuEntry& entry : entries)
    {
        if (entry.id == command)
            return entry.text;
        if (entry.id == -1)
            if (const char* text = find_text(entry.entries, command))
                return text;
    }
    return nullptr;
}

} // namespace

int wx_id_of(int command)
{
    if (command >= 57344)
        return command - 50000;
    if (command >= 32768)
        return command - 20000;
    return command;
}

int command_of_wx_id(int wx_id)
{
    if (wx_id >= 7344 && wx_id < 8000)
        return wx_id + 50000;
    if (wx_id >= 12768 && wx_id < 14000)
        return wx_id + 20000;
    if (wx_id > 0 && wx_id < 1000)
        return wx_id;
    return 0;
}

const std::vector<CMenuEntry>& menu_resource(int resource)
{
    static const Menu none;
    const auto& menus = all_menus();
    const auto found = menus.find(resource);
    return found == menus.end() ? none : found->second;
}

std::string menu_text_of(int command)
{
    for (const auto& [resource, entries] : all_menus())
        if (const char* text = find_text(entries, command))
            return text;
    return {};
}

std::string wx_menu_label(const std::string& text, const std::string& keys)
{
    const std::size_t cut = text.find_first_of("\t\b");
    std::string label = text.substr(0, cut);
    if (cut == std::string::npos)
        return label;
    std::string shown = text.substr(cut + 1);
    // The resource writes "Ctrl-E" where the key table has Ctrl+E.
    for (char& c : shown)
        if (c == '-')
            c = '+';
    const std::string list = "," + keys + ",";
    if (!keys.empty() && list.find("," + shown + ",") != std::string::npos)
        label += "\t" + shown;
    return label;
}
