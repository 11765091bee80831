// monitor_credentials.cpp: the agent's stored HTTP log-on.
#include "agent/monitor_credentials.h"

#include "engine/io/internet_session.h"
#include "engine/storage/scrambler.h"
#include "platform/profile.h"

namespace
{
constexpr const char* kSection = "MonitorSettings";
constexpr std::size_t kMaxStored = 255;
// The default key: a text of its own, so these values never share a key with the FTP, proxy
// and realm passwords. A setting may replace it; whatever writes the values must use the same.
constexpr const char* kDefaultKey = "kqV7#Lr2pZ!x9Tm4@Wd8sNc1&Fh6Yb3*Jg5%Re0^Uo7$Ia2(Qe9)Kz";

std::string read_value(const char* entry, const std::string& key)
{
    std::string bytes = app_profile().get_binary(kSection, entry);
    if (bytes.size() > kMaxStored)
        bytes.resize(kMaxStored);
    return unscramble_password(key, bytes);
}
} // namespace

std::string monitor_credentials_key()
{
    return app_profile().get_string(kSection, "CredentialsKey", kDefaultKey);
}

int read_monitor_credentials(std::string& user_name, std::string& password)
{
    const std::string key = monitor_credentials_key();
    user_name = read_value("LogFile1", key);
    password = read_value("LogFile2", key);
    return user_name.empty() ? 0 : 1;
}

bool write_monitor_credentials(std::string_view user_name, std::string_view password)
{
    const std::string key = monitor_credentials_key();
    return app_profile().write_binary(kSection, "LogFile1", scramble_password(key, user_name)) &&
           app_profile().write_binary(kSection, "LogFile2", scramble_password(key, password));
}

void install_monitor_credentials()
{
    set_credentials_provider([](const std::string&, std::string& user_name, std::string& password)
                             { return read_monitor_credentials(user_name, password) == 1; });
}
