// dialup.h: the dial-up connection over NetworkManager's connection profiles (nmcli, started by
// argument vector), and its lines in the event log.
#pragma once

#include <string>
#include <vector>

/// The nmcli program ("nmcli" on PATH unless replaced).
void set_nmcli_program_for_testing(std::string program);
/// True when nmcli is found.
bool dialup_available();
/// The connection profiles' names, in nmcli's order; empty without nmcli.
std::vector<std::string> dialup_connections();
/// Brings the profile up ("nmcli connection up id NAME"), waiting at most 90 seconds. The
/// profile keeps its own secrets: no credential is put on the command line. False with error
/// set (the text that goes to the event log) when it did not come up.
bool start_dial(const std::string& name, std::string& error);
/// Takes the profile down and logs "Connection closed" when that worked.
void hang_up_dialup(const std::string& name);
/// One dial-up line: "time,message,Dial-up connection," under the identifier 0xfffff.
void log_dialup_line(const std::string& message);
/// The last state of the dial, for the status bar of an event that waits for it.
std::string dialup_status_text();
