// GetFolderName shows the desktop's folder chooser; the test answers it as a user does: it
// finds the dialog, goes to a folder and presses its Select or Cancel button.
#include "tests/setup/setup_support.h"

#include <gtk/gtk.h>

#include <cstring>
#include <functional>

#include <sys/wait.h>

using namespace setup_test;

namespace
{
using GetFolderName = int(void*, char*);

struct CChooserSeen
{
    std::string title;
    bool select_folder = false;
    bool local_only = false;
};

// Answers the chooser once it shows: goes to folder (when not empty), then, a moment later so
// the chooser has read it, presses the button of response.
class CChooserAnswer
{
public:
    CChooserAnswer(std::string folder, int response)
        : m_folder(std::move(folder)), m_response(response)
    {
        g_timeout_add(100, &CChooserAnswer::tick, this);
    }
    const CChooserSeen& seen() const { return m_seen; }

private:
    static gboolean tick(gpointer data)
    {
        auto* self = static_cast<CChooserAnswer*>(data);
        GtkWidget* dialog = self->find_dialog();
        if (dialog == nullptr)
            return ++self->m_ticks < 300 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (self->m_step == 0)
        {
            self->m_seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
            self->m_seen.select_folder =
                gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
            self->m_seen.local_only = gtk_file_chooser_get_local_only(chooser) != FALSE;
            if (!self->m_folder.empty())
                gtk_file_chooser_set_current_folder(chooser, self->m_folder.c_str());
            ++self->m_step;
            return G_SOURCE_CONTINUE;
        }
        if (++self->m_step < 5) // let the chooser load the folder
            return G_SOURCE_CONTINUE;
        GtkWidget* button =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), self->m_response);
        if (button != nullptr)
            gtk_button_clicked(GTK_BUTTON(button));
        return G_SOURCE_REMOVE;
    }

    GtkWidget* find_dialog() const
    {
        GtkWidget* found = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* it = windows; it != nullptr; it = it->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) &&
                gtk_widget_get_visible(GTK_WIDGET(it->data)))
                found = GTK_WIDGET(it->data);
        g_list_free(windows);
        return found;
    }

    std::string m_folder;
    int m_response;
    int m_ticks = 0;
    int m_step = 0;
    CChooserSeen m_seen;
};

class FolderChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the ctest label gui runs under Xvfb)";
        std::memset(m_buffer, '#', sizeof m_buffer);
        m_buffer[sizeof m_buffer - 1] = '\0';
    }

    bool buffer_untouched() const
    {
        for (std::size_t i = 0; i + 1 < sizeof m_buffer; ++i)
            if (m_buffer[i] != '#')
                return false;
        return true;
    }

    CTempFolder m_root;
    CLibrary m_library{SETUPHELP_LIBRARY};
    GetFolderName* m_get = m_library.symbol<GetFolderName>("GetFolderName");
    char m_buffer[260];
};

// Without a display nothing can be shown: 0 at once and the buffer as it was. In a child, as
// GTK can be set up only once in a process.
TEST_F(FolderChooser, WithoutADisplayGivesNothing)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        const int result = m_get(nullptr, m_buffer);
        ::_exit(result == 0 && buffer_untouched() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FolderChooser, ChosenFolderIsWrittenToTheBuffer)
{
    const std::string folder = m_root.path() + "/log files";
    fs::create_directories(folder);
    CChooserAnswer answer(folder, GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(m_get(nullptr, m_buffer), 1);
    EXPECT_EQ(std::string(m_buffer), folder);
    EXPECT_EQ(answer.seen().title, "Select log files folder.");
    EXPECT_TRUE(answer.seen().select_folder);
    EXPECT_TRUE(answer.seen().local_only);
}

TEST_F(FolderChooser, CancelOrAPathTooLongForTheBufferGivesNothing)
{
    {
        CChooserAnswer answer(m_root.path(), GTK_RESPONSE_CANCEL);
        EXPECT_EQ(m_get(nullptr, m_buffer), 0);
        EXPECT_TRUE(buffer_untouched());
    }
    // 260 bytes and more do not fit with the zero byte: nothing is cut, nothing written.
    std::string deep = m_root.path();
    while (deep.size() < 300)
        deep += "/" + std::string(60, 'd');
    fs::create_directories(deep);
    CChooserAnswer answer(deep, GTK_RESPONSE_ACCEPT);
    EXPECT_EQ(m_get(nullptr, m_buffer), 0);
    EXPECT_TRUE(buffer_untouched());
}
} // namespace
