// dialog_texts.cpp: the built-in texts, used where the string table has no entry.
#include "dialogs/dialog_texts.h"

#include "platform/string_table.h"

#include <map>

namespace
{
// Turns a string number into the text a dialog shows. A lookup asks load_string first, and only
// when that gives an empty string does it search the constant map here; a number found in neither
// place yields an empty string. The form with arguments makes the same lookup and then hands the
// result to format_text, so the plain form returns a text with its placeholders still in it. The
// map is the only state kept here, and nothing changes it once it is built.
const std::map<int, const char*>& builtin_texts()
{
    // The map is built on the first call and kept until the program ends. Its values point at
    // string literals, so they stay valid just as long. Entries may stand in any order because
    // std::map sorts them by number, which allows the grouping by subject, but a number may appear
    // only once: the map keeps a single entry per key and drops another without a word.
    // Neighbouring literals are joined with nothing between them, so a piece that breaks between
    // words must carry the space itself, as "Press " before "OK" does.
    static const std::map<int, const char*> texts = {
        // Password Information
        {168, "You must provide a realm to which this username and password apply.  "},
        {169, "You must provide a username for this realm."},
        // tips
        {107, "Tips file does not exist in the prescribed directory"},
        // mail
        {262, "An e-mail program must be configured before this operation can continue.  Press "
              "OK to display the Preferences dialog box and configure an e-mail program or press "
              "Cancel."},
        {823, "The mail templates could not be located.  They should be in the 'Templates' "
              "sub-directory, below the %s main directory.  If you reinstall %s, the mail "
              "templates will be reinstalled in their proper location."},
        // aliases and exclusions
        {264, "If you have HTML references on your site that are aliased to other locations, "
              "enter them here.  For the alias, enter the text that appears in your HTML pages.  "
              "For the real location, enter the actual location on your hard disk where these "
              "files appear."},
        {265, "That alias has already been entered.  If you wish to change the location which "
              "it references, select the alias and click on the 'Edit' button."},
        {266, "That path has already been entered."},
        {267, "That mapping has already been entered."},
        {269, "To make sure that all of your Net.Data Macros are properly identified, enter the "
              "prefixes that your server uses to map your Net.Data Macros."},
        {274, "You cannot enter an empty path to exclude.  If you do not wish to enter a path, "
              "choose Cancel."},
        {275, "You cannot enter an empty path to exclude.  To remove this path from the list of "
              "paths to be excluded, choose Cancel and then choose Remove."},
        {276, "You cannot enter an empty Net.Data mapping.  If you do not wish to enter a "
              "mapping, choose Cancel."},
        {277, "You cannot enter an empty Net.Data mapping.  To remove this mapping from the "
              "list, choose Cancel, and then choose Remove."},
        {278, "You cannot enter an empty Net.Data macro path.  If you do not wish to enter a "
              "path, choose Cancel."},
        {279, "You cannot enter an empty Net.Data macro path.  To remove this macro path from "
              "the list, choose Cancel, and then choose Remove."},
        {280, "You cannot enter an empty alias.  If you do not wish to enter an alias, choose "
              "Cancel."},
        {281, "You cannot enter an empty real location.  If you do not wish to enter an alias, "
              "choose Cancel."},
        {282, "You cannot enter an empty alias. To remove this alias, choose Cancel and the "
              "choose Remove."},
        {283, "You cannot enter an empty real location. To remove this alias, choose Cancel and "
              "the choose Remove."},
        {284, "That macro path has already been entered."},
        {327, "Are you sure you want to remove the alias for '%s'?"},
        {328, "Are you sure you want to stop exluding the path '%s'?"},
        {329, "Are you sure you want to delete the mapping '%s'?"},
        {330, "Are you sure you want to delete the macro path '%s'?"},
        {833, "There are no Net.Data mappings entered.  %s will not be able to identify any "
              "Net.Data Macros.  Are you sure that you want to continue?"},
        {841, "You can tell %s to exclude certain files or paths when scanning your Web site.  "
              "These files will be identified, but will not be verified."},
        {963, "You must select at least one site in order to add to the list.  If you do not "
              "wish to add any sites to the list, click the Cancel button."},
        {473, "Add Net.Data Mapping"},
        {474, "Edit Net.Data Mapping"},
        {475, "Add Macro Path"},
        {476, "Edit MacroPath"},
        {8001, "Please choose the folder to which this this alias points."},
        {8006, "Enter Alias:"},
        {8007, "Enter Real Location:"},
        {8008, "Add Alias"},
        {8009, "Edit Alias"},
        {8010, "Alias"},
        {8011, "Real Location"},
        {8012, "Add Area to Exclude"},
        {8013, "Edit Excluded Path"},
        // Compare Sites
        {404, "You must specify a folder where the Comparison HTML reports will be created."},
        {405, "The folder that you specified for creating the Comparison  HTML reports is not "
              "valid.  Please enter a valid path."},
        {464, "Select Baseline Site"},
        {465, "Select Comparison Site"},
        {467, "Please choose the folder where your comparison HTML reports will be placed."},
        {3090, "You must enter a comparison site."},
        {3091, "You must enter a baseline site."},
        {3092, "The baseline and comparison sites cannot be the same."},
        // Tessals
        {300, "Check whether an HTML page has specific text, that will be displayed by a "
              "browser."},
        {301, "Check whether an HTML page has specific text, which is in an HTML tag (between "
              "angled brackets)."},
        {302, "Check whether an HTML page has a form whose ACTION leads to a particular URL.  To "
              "check for any form, leave the value blank."},
        {303, "Check whether an HTML page has a frame.  To check for any frame, leave the value "
              "blank.  To check for a specific frame, enter the URL as the value."},
        {304, "Check whether an HTML page has a Java applet.  To check for any Java applet, "
              "leave the value blank.  To check for a specific Java Applet, enter the URL as the "
              "value."},
        {305, "Check whether an HTML page has an ActiveX object.  To check for any  ActiveX "
              "object, leave the value blank.  To check for a specific  ActiveX object, enter "
              "the URL as the value."},
        {306, "Check whether an HTML page contains JavaScript."},
        {307, "Check whether an HTML page has VB Script."},
        {310, "Check whether an HTML page has a link to another file or page."},
        {312, "You must enter a text string to search for."},
        {313, "You must enter a hyperlink to search for."},
        {434, "Add Tessal"},
        {435, "Edit Tessal"},
        {436, "Type"},
        {437, "Value"},
        {440, "Tessals"},
        {441, "Existing Tessals"},
        {447, "Text"},
        {449, "Link"},
        {454, "DLL"},
        {845, "That %s has already been entered."},
        {847, "The DLL that is specified could not be loaded.  Do you want to set it as the DLL "
              "for this custom %s anyway?"},
        {863, "Are you sure you want to remove the selected %ss?"},
        {864, "Check a custom %s.  Enter the DLL which will perform the test as the value.  For "
              "more information, click HELP."},
        // file properties
        {315, "Request timed out"},
        {316, "Unable to connect to server"},
        {406, "Data read timed out"},
        {528, "Properties"},
        {886, "%s (%s bytes)"},
        {887, "Contains:"},
        {888, "%s Files, %s Folders"},
        {889, "Default Document"},
        {890, "Home Directory"},
        {891, "%.2f seconds"},
        {892, "%d minutes and %d seconds"},
        {893, "1 minute and %d seconds"},
        {6228, "n/a"},
        // welcome
        {322, "For ordering information and technical support, visit "},
        {785, "Welcome to %s, the premier management tool for Internet and Intranet Web Sites."},
        {787, "Welcome To %s"},
        {788, "&Show this screen when %s starts."},
    };
    // Handing out a const reference avoids copying the table on each lookup and keeps callers from
    // adding entries.
    return texts;
}
} // namespace

// The string table is asked on every call and the answer is not kept, so this function never holds
// on to an earlier text.
std::string dialog_text(int number)
{
    std::string text = load_string(number);
    // An empty string is the sign that the table has no text. An entry that exists but is empty
    // therefore counts as absent too, and cannot be used to blank out a built-in text.
    if (!text.empty())
        return text;
    const auto& texts = builtin_texts();
    // find leaves the map alone when the number is absent; operator[] would have to insert an
    // entry and does not compile on a const map.
    const auto it = texts.find(number);
    // An unknown number gives an empty string and no error, so a mistyped number shows up only as
    // a blank message or label. A known one is copied into a std::string that the caller owns:
    // 8010 gives "Alias" when the string table has nothing for it.
    return it == texts.end() ? std::string() : std::string(it->second);
}

// The arguments are texts, so a caller with a count or a size has to turn it into a string first.
// They are matched by position, not by name, and a text that shows the same word twice needs it
// twice in args: 823 has two %s places, both for the program's name.
std::string dialog_text(int number, const std::vector<std::string>& args)
{
    // The template may come from either source, so a string table entry must keep its places in
    // the same order as the built-in text it replaces. With the built-in 886, "%s (%s bytes)", the
    // arguments "index.html" and "2048" give "index.html (2048 bytes)". In 863 the letter after
    // the place forms the plural: "Tessal" turns "%ss" into "Tessals". For an unknown number
    // format_text receives an empty template.
    return format_text(dialog_text(number), args);
}
