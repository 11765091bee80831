// command_line_jobs.h: a command-line job of the main window run as the program runs it: the
// window is made, runs the job and closes by itself.
#pragma once

#include "app/plexarium_app.h"
#include "document/command_line_info.h"
#include "document/plexarium_doc.h"
#include "frame/main_frame.h"
#include "tests/frame/command_line_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

/// Runs the command line in a window and waits until the window has gone; the program's exit
/// code. The message the window showed is kept in message.
inline int run_until_closed(const std::vector<std::string>& arguments, std::string& message)
{
    CPlexariumDoc document;
    const CCommandLineWindow window(document, arguments);
    set_program_exit_code(7);
    window.frame().run_command_line();
    message = window.frame().last_message();
    EXPECT_TRUE(window.frame().exit_after_start());
    EXPECT_TRUE(window.wait_until_gone(std::chrono::seconds(5)));
    const int code = program_exit_code();
    set_program_exit_code(0);
    return code;
}
