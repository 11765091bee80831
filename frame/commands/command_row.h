// command_row.h: one row of the main window's command table.
#pragma once

#include "document/menu_resources.h"

#include <string>

class CElement;
class CMainFrame;

/// The command's menu items and toolbar buttons carry a check mark.
constexpr unsigned kCommandCheckable = 1;

/// A command: its number, its keys ("Ctrl+C,Ctrl+Insert"; null: none), the tooltip text of a
/// command in no menu (null: the menu's text), its handler and its update rule (null: always
/// enabled), and the value both are given (a list kind, a zoom, a mode).
struct CCommandRow
{
    int id;
    const char* keys;
    const char* tip;
    void (CMainFrame::*run)(int arg);
    void (CMainFrame::*update)(CCommandUI& ui, int arg);
    int arg;
    unsigned flags;
};

/// The row of a command number; null when the table has none.
const CCommandRow* find_command_row(int command);
/// The keys of a command, "" when it has none.
std::string command_keys_of(int command);
/// Whether the command's items carry a check mark.
bool is_command_checkable(int command);
/// The command's text: its first menu entry's, else its tooltip; "" when it has neither.
std::string command_text_of(int command);

/// Zoom In and Zoom Out by exact comparison: the next of the five steps, or the same zoom when
/// it is none of them (after Zoom to Fit), so the command then changes nothing.
float zoom_in_step(float zoom);
float zoom_out_step(float zoom);

/// The active-content test of an element's content flags (the Quorset commands' pages).
bool has_active_content(const CElement& element);
