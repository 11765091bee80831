// monitor_credentials.h: the user name and password the agent offers a web server that refuses
// a page no stored realm opens. They are kept scrambled in section "MonitorSettings".
#pragma once

#include <string>
#include <string_view>

/// The key the two values are scrambled with: "MonitorSettings" "CredentialsKey", by default
/// the agent's own key (not the one of the other stored passwords).
std::string monitor_credentials_key();
/// Reads "LogFile1" (the user name) and "LogFile2" (the password), each at most 255 scrambled
/// bytes; a missing value leaves its text empty. 1 when the user name is not empty, else 0.
int read_monitor_credentials(std::string& user_name, std::string& password);
/// Stores both values scrambled with the same key, for whatever sets them up (and the tests).
bool write_monitor_credentials(std::string_view user_name, std::string_view password);
/// Makes every reading of this process offer them once a page is refused.
void install_monitor_credentials();
