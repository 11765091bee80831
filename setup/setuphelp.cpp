// setuphelp.cpp: starting a program for an installer's script, the folder chooser, and making
// the folders of a path.
#include "setup/setuphelp.h"

#include "platform/process.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Paths of at most 259 bytes and a zero byte: the callers' buffers hold 260.
constexpr std::size_t kMaxPathBytes = 259;
constexpr const char* kChooserTitle = "Select log files folder.";

// The words a POSIX shell makes of text, without any expansion: blanks separate words; '...'
// keeps everything as it stands; "..." keeps everything but a backslash before $ ` " \ or a
// line end; outside quotes a backslash keeps the next character (and joins lines). False when
// the text ends inside a quote, which a shell would refuse too.
bool split_shell_words(std::string_view text, std::vector<std::string>& words)
{
    words.clear();
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n')
        {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '\\')
        {
            if (++i == text.size())
            {
                word += '\\'; // a final backslash stands for itself
                break;
            }
            if (text[i] != '\n')
                word += text[i];
            continue;
        }
        if (c == '\'')
        {
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                return false;
            word.append(text.substr(i + 1, end - i - 1));
            i = end;
            continue;
        }
        if (c == '"')
        {
            for (++i;; ++i)
            {
                if (i >= text.size())
                    return false;
                if (text[i] == '"')
                    break;
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::strchr("$`\"\\\n", text[i + 1]) != nullptr)
                {
                    if (text[++i] != '\n')
                        word += text[i];
                    continue;
                }
                word += text[i];
            }
            continue;
        }
        word += c;
    }
    if (in_word)
        words.push_back(word);
    return true;
}

// GTK is loaded when the chooser is first asked for, so a script that only starts programs or
// makes folders loads no toolkit, and a machine without one still has those. Never unloaded:
// GTK cannot be.
// GTK 3's calls as its headers declare them (GtkWidget*, GtkFileChooser* and GtkDialog* are
// all the same dialog here), so building this needs no GTK development files.
constexpr int kSelectFolderAction = 2; // GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
constexpr int kResponseAccept = -3;    // GTK_RESPONSE_ACCEPT
constexpr int kResponseCancel = -6;    // GTK_RESPONSE_CANCEL

struct CGtk
{
    int (*init_check)(int*, char***) = nullptr;
    void* (*file_chooser_dialog_new)(const char*, void*, int, const char*, ...) = nullptr;
    void (*file_chooser_set_local_only)(void*, int) = nullptr;
    char* (*file_chooser_get_filename)(void*) = nullptr;
    int (*dialog_run)(void*) = nullptr;
    void (*widget_destroy)(void*) = nullptr;
    int (*events_pending)() = nullptr;
    int (*main_iteration)() = nullptr;
    void (*free)(void*) = nullptr;
};

template <typename Function> bool find_function(void* library, const char* name, Function& to)
{
    to = reinterpret_cast<Function>(::dlsym(library, name));
    return to != nullptr;
}

const CGtk* loaded_gtk()
{
    static const CGtk* const gtk = []() -> const CGtk*
    {
        void* library = ::dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (library == nullptr)
            return nullptr;
        static CGtk found;
        const bool all =
            find_function(library, "gtk_init_check", found.init_check) &&
            find_function(library, "gtk_file_chooser_dialog_new", found.file_chooser_dialog_new) &&
            find_function(library, "gtk_file_chooser_set_local_only",
                          found.file_chooser_set_local_only) &&
            find_function(library, "gtk_file_chooser_get_filename",
                          found.file_chooser_get_filename) &&
            find_function(library, "gtk_dialog_run", found.dialog_run) &&
            find_function(library, "gtk_widget_destroy", found.widget_destroy) &&
            find_function(library, "gtk_events_pending", found.events_pending) &&
            find_function(library, "gtk_main_iteration", found.main_iteration) &&
            find_function(library, "g_free", found.free);
        return all ? &found : nullptr;
    }();
    return gtk;
}

bool is_program(const std::string& file)
{
    if (file.find('/') == std::string::npos)
        return !find_program_on_path(file).empty();
    struct stat info
    {
    };
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(file.c_str(), X_OK) == 0;
}

bool is_folder(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

extern "C" int StartExternalApp(const char* file, const char* parameters, int /*show*/, int wait)
{
    if (file == nullptr || *file == '\0')
        return 0;
    const std::string path(file);
    if (!is_program(path))
    {
        // A document or a folder: the user's program for it opens it, as the shell's default
        // action would; it runs apart from us, so there is nothing to wait for.
        struct stat info
        {
        };
        if (::stat(path.c_str(), &info) != 0)
            return 0;
        return open_with_user_program(path) ? 1 : 0;
    }
    std::vector<std::string> arguments;
    if (!split_shell_words(parameters != nullptr ? parameters : "", arguments))
        return 0;
    arguments.insert(arguments.begin(), path);
    CProcessOptions options;
    // The program starts in its own folder, as the installer expects of a program it runs.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        options.working_folder = path.substr(0, slash + 1);
    CProcess process;
    if (!process.start(arguments, options))
        return 0;
    if (wait != 0)
        process.wait();
    else
        process.detach();
    return 1;
}

extern "C" int GetFolderName(void* /*owner*/, char* buffer)
{
    const CGtk* gtk = buffer != nullptr ? loaded_gtk() : nullptr;
    if (gtk == nullptr || !gtk->init_check(nullptr, nullptr))
        return 0;
    void* dialog =
        gtk->file_chooser_dialog_new(kChooserTitle, nullptr, kSelectFolderAction, "_Cancel",
                                     kResponseCancel, "_Select", kResponseAccept, nullptr);
    if (dialog == nullptr)
        return 0;
    gtk->file_chooser_set_local_only(dialog, 1); // folders of the file system only
    int result = 0;
    if (gtk->dialog_run(dialog) == kResponseAccept)
    {
        if (char* chosen = gtk->file_chooser_get_filename(dialog))
        {
            const std::size_t length = std::strlen(chosen);
            if (length <= kMaxPathBytes)
            {
                std::memcpy(buffer, chosen, length + 1);
                result = 1;
            }
            gtk->free(chosen);
        }
    }
    gtk->widget_destroy(dialog);
    // The window goes away now, not at the script's next GTK call.
    while (gtk->events_pending())
        gtk->main_iteration();
    return result;
}

extern "C" int EnsureDirectoryExists(int /*unused*/, const char* path)
{
    if (path == nullptr)
        return 0;
    const std::string text(path);
    if (text.size() > kMaxPathBytes)
        return 0;
    // The root exists and is never made; each part followed by "/" is a folder to have.
    std::size_t start = text.find_first_not_of('/');
    if (start == std::string::npos)
        return 1;
    for (std::size_t slash = text.find('/', start); slash != std::string::npos;
         slash = text.find('/', slash + 1))
    {
        if (slash > 0 && text[slash - 1] == '/')
            continue; // "a//b": the same folder again
        const std::string folder = text.substr(0, slash);
        if (is_folder(folder))
            continue;
        if (::mkdir(folder.c_str(), 0777) != 0 && !(errno == EEXIST && is_folder(folder)))
            return 0;
    }
    return 1;
}
