// menu_resources.cpp: the menus of plexarium as the resources hold them.
#include "document/menu_resources.h"
#include "document/command_ids.h"

#include <map>

namespace
{

using Menu = std::vector<CMenuEntry>;

// A separator is an entry with its default values. Its id must not be -1, because find_text takes
// -1 as the sign of a submenu.
CMenuEntry sep()
{
    return {};
}

// The text pointer is stored and not copied, so it must outlive the menus. The string literals
// used here last as long as the program. An "&" marks the letter that follows it as the access key
// and is not shown.
CMenuEntry item(int id, const char* text)
{
    return {id, text, {}};
}

// The id -1 is what tells a submenu from a command, and find_text goes down into an entry only
// when it sees it. No command may therefore have the number -1. The entries are moved in, so
// nested menus are built from the inside out.
CMenuEntry sub(const char* text, Menu entries)
{
    return {-1, text, std::move(entries)};
}

// The ids are parameters because the source-link popup sends its own four commands under the same
// four texts. The four are plain integers in a fixed order, editor, notepad, wordpad, other, and
// the compiler will not notice two that are swapped.
Menu open_with(int editor, int notepad, int wordpad, int other)
{
    return {item(editor, "&Editor"), item(notepad, "&Notepad"), item(wordpad, "&WordPad"),
            item(other, "&Other...")};
}

// Returns the six top-level menus as submenu entries, unlike the popups below, which return a
// single one. The key text follows a tab in File and Edit and a backspace in View and Tools;
// wx_menu_label accepts either. The keys written here are labels only: a command's working keys
// are given to that function separately.
Menu main_menu()
{
    return {
        sub("&File", {item(kCmdOpenSite, "&Open Site...\tCtrl+O"),
                      item(kCmdCompareSites, "&Compare Sites..."),
                      item(kCmdSaveSite, "&Save Site\tCtrl+S"),
                      item(kCmdSaveSiteAs, "S&ave Site As..."),
                      item(kCmdDeploySite, "&Deploy Site..."),
                      item(kCmdSaveSourceChanges, "Save Source V&iew Changes"),
                      sep(),
                      item(kCmdGoToHomePage, "Go To &Home Page"),
                      item(kCmdStopReading, "S&top Reading Site"),
                      item(kCmdReloadSite, "&Reload Current Site"),
                      sep(),
                      item(kCmdExportListView, "Export &List View..."),
                      sep(),
                      item(kCmdPrintSetup, "Print Set&up..."),
                      item(kCmdPrintPreview, "Print Pre&view..."),
                      item(kCmdPrint, "&Print...\tCtrl+P"),
                      sep(),
                      item(kCmdRecentSite1, "Site 1"),
                      item(kCmdRecentSite2, "Site 2"),
                      item(kCmdRecentSite3, "Site 3"),
                      item(kCmdRecentSite4, "Site 4"),
                      sep(),
                      item(kCmdExit, "E&xit")}),
        sub("&Edit", {item(kCmdUndo, "&Undo\tCtrl+Z"),
                      sep(),
                      item(kCmdCut, "Cu&t\tCtrl+X"),
                      item(kCmdCopy, "&Copy\tCtrl+C"),
                      item(kCmdPaste, "&Paste\tCtrl+V"),
                      item(kCmdDelete, "&Delete\tDel"),
                      sep(),
                      item(kCmdSelectAll, "Select &All\tCtrl+A"),
                      sep(),
                      item(kCmdIgnoreThisPage, "&Ignore This Page"),
                      sep(),
                      item(kCmdCreateANewFolder, "Cr&eate a New Folder"),
                      item(kCmdCreateANewHTMLFile, "Create a New &HTML File"),
                      sep(),
                      item(kCmdFind, "&Find...\tCtrl+F"),
                      item(kCmdFindNext, "Find &Next\tF3"),
                      item(kCmdReplace, "&Replace...\tCtrl+H"),
                      item(kCmdGlobalFind, "&Global Find..."),
                      item(kCmdGlobalReplace, "G&lobal Replace..."),
                      sep(),
                      item(kCmdTessals, "Tessal&s..."),
                      item(kCmdGlobalTessals, "Glo&bal Tessals...")}),
        sub("&View",
            {item(kCmdPageView, "&Page View\bF5"), item(kCmdListView, "&List View\bF6"),
             item(kCmdSourceView, "&Source View\bF7"),
             item(kCmdSitePropertiesView, "Site P&roperties View\bF8"),
             item(kCmdBrowserView, "&Browser View\bF9"),
             item(kCmdQuorsetView, "&Quorset View\bF10"), sep(),
             item(kCmdSiteHTMLReports, "Site &HTML Reports"),
             item(kCmdComparisonReports, "&Comparison HTML Reports"), sep(),
             sub("&Zoom", {item(kCmdZoom50, "&50%"), item(kCmdZoom75, "&75%"),
                           item(kCmdZoom100, "&100%"), item(kCmdZoom150, "15&0%"),
                           item(kCmdZoom200, "&200%"), sep(), item(kCmdZoomToFit, "&Zoom to Fit")}),
             sep(), item(kCmdExpandAllFolders, "E&xpand All Folders"),
             item(kCmdCollapseAllFolders, "Collapse All &Folders"), sep(),
             item(kCmdProperties, "Pr&operties...\bAlt+Enter"), sep(),
             item(kCmdBaselineSite, "Baseline S&ite\bCtrl+T"),
             item(kCmdComparisonSite, "Comparison Si&te\bCtrl+T")}),
        sub("&List View",
            {sub("&Files and Links",
                 {item(kCmdAllFilesAndLinks, "&All Files and Links"),
                  item(kCmdAllFiles, "A&ll Files"), item(kCmdHTMLPages, "&HTML Pages"),
                  item(kCmdImageFiles, "&Image Files"), item(kCmdVideoFiles, "&Video Files"),
                  item(kCmdSoundFiles, "&Sound Files"), item(kCmdCGIScripts, "&CGI Scripts"),
                  item(kCmdJavaApplets, "&Java Applets"),
                  item(kCmdActiveXControls, "Active&X Controls"),
                  item(kCmdAdobeAcrobatDocuments, "Ad&obe Acrobat Documents"),
                  item(kCmdImageMaps, "Ima&ge Maps"),
                  item(kCmdCascadingStyleSheets, "Cascading St&yle Sheets"),
                  item(kCmdLinksToExternalSites, "Links to &External Sites"),
                  item(kCmdMailtoLinks, "&Mailto Links"),
                  item(kCmdMarkedForDeployment, "Mar&ked For Deployment"),
                  sub("Lotus &Domino",
                      {item(kCmdDatabases, "&Databases"), item(kCmdViews, "&Views"),
                       item(kCmdDocuments, "Do&cuments"), item(kCmdNotesForms, "&Forms"),
                       item(kCmdNavigators, "&Navigators"), item(kCmdAgents, "&Agents"),
                       item(kCmdSearches, "&Searches")})}),
             sub("Probl&ems",
                 {item(kCmdAllProblems, "&All Problems"),
                  item(kCmdPagesWithBrokenLinks, "Pages with &Broken Links"),
                  item(kCmdLinksNotFound, "Links &Not Found"),
                  item(kCmdPagesWithBrokenLinksDetails, "Pa&ges with Broken Links - Details"),
                  item(kCmdFailedTessals, "Failed &Tessals"),
                  item(kCmdPermanentlyMovedPages, "Permanently &Moved Pages"),
                  item(kCmdSlowlyDownloadingPages, "Slo&wly Downloading Pages"),
                  item(kCmdFilesWithViruses, "Files with &Viruses"),
                  item(kCmdOrphanFiles, "&Orphan Files")}),
             sub("&Pages With",
                 {item(kCmdListTessals, "&Tessals"), item(kCmdActiveContent, "&Active Content"),
                  item(kCmdJava, "&Java"), item(kCmdJavaScript, "Java&Script"),
                  item(kCmdActiveX, "Active&X"), item(kCmdVBScript, "&VB Script"),
                  item(kCmdFrames, "&Frames"), item(kCmdListForms, "For&ms")})}),
        sub("&Tools",
            {item(kCmdSentinex, "Vorda Senti&nex"),
             item(kCmdLaunchEditor, "Launch &Editor\bCtrl-E"), sep(),
             item(kCmdCheckExternalLinksNow, "&Check Links to External Pages Now"),
             item(kCmdGenerateSiteHTMLReports, "&Generate Site HTML Reports..."),
             item(kCmdSendMail, "&Send Mail..."), sep(), item(kCmdPreferences, "Pre&ferences...")}),
        sub("&Help", {item(kCmdHelpTopics, "&Help Topics"), sep(),
                      item(kCmdTipsAndTechniques, "Vorda Plexarium &Tips and Techniques"),
                      item(kCmdWelcomeScreen, "Welcome &Screen and Tip of the Day..."), sep(),
                      item(kCmdWebSite, "Vorda on the &Web"),
                      item(kCmdOnlineTutorial, "Vorda Plexarium &Online Tutorial"),
                      item(kCmdAbout, "&About Vorda Plexarium...")}),
    };
}

// The list holds one entry, a submenu titled "Plexarium", and the commands are inside it. Code
// that shows the popup has to take the entries of that first element, or the user gets a menu with
// a single line. The popups below are built the same way.
Menu page_view_popup()
{
    return {sub("Plexarium",
                {item(kCmdMoveToCenter, "Move to Center"), sep(),
                 item(kCmdRecheckLink, "&Re-Check Link"), item(kCmdFixLink, "F&ix Link"), sep(),
                 item(kCmdMarkForDeployment, "Mar&k For Deployment"),
                 item(kCmdUnMarkForDeployment, "&UnMark For Deployment"), sep(),
                 item(kCmdSourceView, "&Source View"), item(kCmdBrowserView, "&Browser View"),
                 item(kCmdQuorsetViewPopup, "&Quorset View"), sep(),
                 sub("&Open With", open_with(kCmdOpenWithEditor, kCmdOpenWithNotepad,
                                             kCmdOpenWithWordpad, kCmdOpenWithOther)),
                 item(kCmdSaveExternalChanges, "Save External Changes"), sep(),
                 item(kCmdDefect, "De&fect..."), item(kCmdTessals, "T&essals..."), sep(),
                 item(kCmdProperties, "&Properties...")})};
}

// Shares most of its commands with the page view's popup, though some of the access keys differ.
// The last two entries have the same text but different commands, so code that hides or enables
// one of them must go by the id and not by the text.
Menu file_tree_popup()
{
    return {sub("Plexarium", {item(kCmdViewLinks, "&View Links"),
                              item(kCmdRecheckLink, "Re-Check &Link"),
                              item(kCmdFixLink, "F&ix Link"),
                              sep(),
                              item(kCmdMarkForDeployment, "Mar&k For Deployment"),
                              item(kCmdUnMarkForDeployment, "&UnMark For Deployment"),
                              sep(),
                              item(kCmdCreateANewFolder, "Create a New &Folder"),
                              item(kCmdCreateANewHTMLFile, "Create a New &HTML File"),
                              sep(),
                              item(kCmdSourceView, "&Source View"),
                              item(kCmdBrowserView, "&Browser View"),
                              item(kCmdQuorsetViewPopup, "&Quorset View"),
                              sep(),
                              sub("&Open With", open_with(kCmdOpenWithEditor, kCmdOpenWithNotepad,
                                                          kCmdOpenWithWordpad, kCmdOpenWithOther)),
                              item(kCmdSaveExternalChanges, "Save &External Changes"),
                              sep(),
                              item(kCmdDefect, "&Defect..."),
                              item(kCmdTessals, "T&essals..."),
                              sep(),
                              item(kCmdCut, "Cu&t"),
                              item(kCmdCopy, "&Copy"),
                              item(kCmdPaste, "&Paste"),
                              item(kCmdDelete, "&Delete"),
                              item(kCmdRename, "Rena&me"),
                              sep(),
                              item(kCmdProperties, "P&roperties..."),
                              item(kCmdFolderProperties, "P&roperties...")})};
}

// The 23 commands under Add Column stand in the order of logical columns 1 to 23 as
// fill_row_columns numbers them: Filename is 1, Total File Size 12, T1 Download Speed 23. Columns
// 24 to 28 have no command here. A new column needs an entry here and a cell there.
Menu list_column_popup()
{
    return {
        sub("List View Column Control",
            {sub("&Add Column", {item(kCmdColumnFilename, "&Filename"),
                                 item(kCmdColumnExtension, "E&xtension"),
                                 item(kCmdColumnHTTPCode, "&HTTP Code"),
                                 item(kCmdColumnTitle, "&Title"),
                                 item(kCmdColumnAuthor, "&Author"),
                                 item(kCmdColumnBackground, "&Background"),
                                 item(kCmdColumnFileSize, "File &Size"),
                                 item(kCmdColumnLastModified, "&Last Modified"),
                                 item(kCmdColumnDateCreated, "&Date Created"),
                                 item(kCmdColumnWidth, "&Width"),
                                 item(kCmdColumnHeight, "Hei&ght"),
                                 item(kCmdColumnTotalFileSize, "Total File Si&ze"),
                                 item(kCmdColumnVirus, "&Virus"),
                                 item(kCmdColumnStatus, "Status"),
                                 item(kCmdColumnGroup, "Group"),
                                 item(kCmdColumnReleaseDate, "Release Date"),
                                 item(kCmdColumnInboundLinks, "&Inbound Links"),
                                 item(kCmdColumnOutboundLinks, "&Outbound Links"),
                                 item(kCmdColumnExternalLinks, "&External Links"),
                                 item(kCmdColumnActualDownloadSpeed, "A&ctual Download Speed"),
                                 item(kCmdColumn288DownloadSpeed, "&28.8 Download Speed"),
                                 item(kCmdColumnISDNDownloadSpeed, "ISD&N Download Speed"),
                                 item(kCmdColumnT1DownloadSpeed, "T&1 Download Speed")}),
             item(kCmdDeleteColumn, "&Delete Column"), item(kCmdResetColumns, "&Reset Columns")})};
}

// Every command here has an id of its own, even where the page view offers the same text, such as
// "&Source View". A handler for one of the two therefore does not answer the other.
Menu quorset_popup()
{
    return {sub("Quorset View", {item(kCmdQuorsetViewLinks, "&View Links"), sep(),
                                 item(kCmdQuorsetDelete, "&Delete"), sep(),
                                 item(kCmdQuorsetSourceView, "&Source View"),
                                 item(kCmdQuorsetBrowserView, "&Browser View"), sep(),
                                 item(kCmdQuorsetProperties, "&Properties")})};
}

// Offers the choice between moving and copying at the end of a drag. Cancelling is a command too,
// so picking it sends an id just as the other two do.
Menu drag_popup()
{
    return {sub("Drag", {item(kCmdMoveHere, "&Move Here"), item(kCmdCopyHere, "&Copy Here"), sep(),
                         item(kCmdCancelDrag, "Ca&ncel")})};
}

// Most entries use ids of their own, so that they act on the link in the source text and not on
// the page selected elsewhere. Delete is the exception: it sends the same kCmdDelete as the Edit
// menu and the file tree's popup. The first entry holds the text "Filename" under an id of its
// own, so code can find it without counting positions.
Menu source_link_popup()
{
    return {sub(
        "Plexarium",
        {item(kCmdFilenameHeading, "Filename"),
         sep(),
         item(kCmdSourceLinkRecheck, "Re-Check &Link"),
         item(kCmdSourceLinkFixLink, "F&ix Link"),
         sep(),
         item(kCmdSourceLinkPageView, "Pa&ge View"),
         item(kCmdSourceLinkSourceView, "&Source View"),
         item(kCmdSourceLinkBrowserView, "&Browser View"),
         item(kCmdSourceLinkQuorsetView, "&Quorset View"),
         sep(),
         sub("&Open With", open_with(kCmdSourceLinkOpenWithEditor, kCmdSourceLinkOpenWithNotepad,
                                     kCmdSourceLinkOpenWithWordpad, kCmdSourceLinkOpenWithOther)),
         item(kCmdSourceLinkSaveExternalChanges, "Save External Changes"),
         sep(),
         item(kCmdSourceLinkDefect, "&Defect..."),
         item(kCmdSourceLinkTessals, "T&essals..."),
         sep(),
         item(kCmdViewCut, "Cu&t"),
         item(kCmdViewCopy, "&Copy"),
         item(kCmdViewPaste, "&Paste"),
         item(kCmdDelete, "&Delete"),
         sep(),
         item(kCmdSourceLinkProperties, "P&roperties...")})};
}

// The menus are built once, on the first call, and C++ makes that safe even if two threads call
// together. They are constant afterwards, so references and text pointers taken from them stay
// valid until the program ends.
const std::map<int, Menu>& all_menus()
{
    // A map keeps its entries sorted by resource number, whatever the order written here.
    // menu_text_of depends on that order when a command stands in more than one menu.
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

// Searches depth first and returns the first match. For kCmdZoom50 it goes into View, then into
// Zoom, and returns "&50%". The pointer is to the menu's own text, with the access key mark and
// any key text still in it.
const char* find_text(const Menu& entries, int command)
{
    for (const CMenuEntry& entry : entries)
    {
        if (entry.id == command)
            return entry.text;
        // A submenu without the command gives null, and the loop goes on with the entries after
        // it. Returning the inner result unchecked would end the search at the first submenu.
        if (entry.id == -1)
            if (const char* text = find_text(entry.entries, command))
                return text;
    }
    return nullptr;
}

} // namespace

// Command numbers of 32768 and above are moved down into lower bands, so that menu ids keep clear
// of the 4999 to 5999 that wxWidgets uses for its stock ids. 57600 becomes 7600, 32771 becomes
// 12771, and 132 stays 132.
int wx_id_of(int command)
{
    // The higher band has to be tested first. 57344 is also above 32768, and the second rule would
    // turn it into 37344, which command_of_wx_id does not know.
    if (command >= 57344)
        return command - 50000;
    if (command >= 32768)
        return command - 20000;
    return command;
}

// Undoes wx_id_of for three bands: 7344 to 7999 become 57344 to 57999, 12768 to 13999 become 32768
// to 33999, and 1 to 999 stay as they are. A new command must fall into one of these ranges, or
// its menu event comes back as 0.
int command_of_wx_id(int wx_id)
{
    if (wx_id >= 7344 && wx_id < 8000)
        return wx_id + 50000;
    if (wx_id >= 12768 && wx_id < 14000)
        return wx_id + 20000;
    if (wx_id > 0 && wx_id < 1000)
        return wx_id;
    // 0 means that the id is none of the program's commands, for instance one of wxWidgets' own.
    // It can serve as that sign because no band above gives 0.
    return 0;
}

const std::vector<CMenuEntry>& menu_resource(int resource)
{
    // The function returns a reference, so the empty answer for an unknown resource must outlive
    // the call. A local list that is not static would be gone by the time the caller reads it.
    static const Menu none;
    const auto& menus = all_menus();
    const auto found = menus.find(resource);
    return found == menus.end() ? none : found->second;
}

std::string menu_text_of(int command)
{
    // Menus are searched by rising resource number and the first text found wins. kCmdProperties,
    // for example, is "Pr&operties...\bAlt+Enter" in the main menu and "&Properties..." in the
    // page view's popup, so the answer depends on which of the two has the lower number.
    for (const auto& [resource, entries] : all_menus())
        if (const char* text = find_text(entries, command))
            return text;
    // A command that is in no menu gets an empty text.
    return {};
}

// Builds the label wxWidgets is given: the text up to the tab or backspace, then a tab and the key
// text if that key really belongs to the command. wxWidgets makes a working shortcut of what
// follows a tab, so a key missing from keys must not be passed on.
std::string wx_menu_label(const std::string& text, const std::string& keys)
{
    const std::size_t cut = text.find_first_of("\t\b");
    std::string label = text.substr(0, cut);
    // A text without key text is returned as it is, even when keys names some: a key is added only
    // where the menu text shows one.
    if (cut == std::string::npos)
        return label;
    std::string shown = text.substr(cut + 1);
    // The resource writes "Ctrl-E" where the key table has Ctrl+E.
    for (char& c : shown)
        if (c == '-')
            c = '+';
    // keys is a list parted by commas without spaces. Putting a comma at both ends lets a key be
    // found as a whole word: ",F1," is not in ",F10,", while a plain search for "F1" would succeed
    // there.
    const std::string list = "," + keys + ",";
    // For "Launch &Editor\bCtrl-E" and keys "Ctrl+E" the search is for ",Ctrl+E," and the label
    // gets a tab and "Ctrl+E". With other keys, or none, the label is "Launch &Editor" alone.
    if (!keys.empty() && list.find("," + shown + ",") != std::string::npos)
        label += "\t" + shown;
    return label;
}
