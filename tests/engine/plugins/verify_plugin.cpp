// verify_plugin.cpp: a Tessal plug-in for the tests. A page fails when its URL holds "fail" or
// its text holds "FAIL"; every other page passes. The last call's text length (-1: no text)
// and the number of calls can be asked for.
#include <atomic>
#include <cstring>

namespace
{
std::atomic<long> g_last_length{-2};
std::atomic<int> g_calls{0};
} // namespace

extern "C" __attribute__((visibility("default"))) int Verify(const char* url, const char* content,
                                                             int /*user_agent*/)
{
    g_calls.fetch_add(1);
    g_last_length.store(content ? static_cast<long>(std::strlen(content)) : -1);
    if (url && std::strstr(url, "fail"))
        return 0;
    return content && std::strstr(content, "FAIL") ? 0 : 1;
}

extern "C" __attribute__((visibility("default"))) long LastContentLength()
{
    return g_last_length.load();
}

extern "C" __attribute__((visibility("default"))) int CallCount()
{
    return g_calls.load();
}
