// stub_program: records how it was started, for the tests of StartExternalApp. After
// $STUB_SLEEP_MS milliseconds it writes its folder and then each argument, each followed by a
// zero byte, to a temporary file and renames that to $STUB_RECORD, so a reader sees all of it
// or nothing; it exits with $STUB_EXIT.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv)
{
    const char* record = std::getenv("STUB_RECORD");
    const char* sleep_ms = std::getenv("STUB_SLEEP_MS");
    const char* code = std::getenv("STUB_EXIT");
    if (sleep_ms != nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep_ms)));
    if (record != nullptr)
    {
        const std::string partial = std::string(record) + ".part";
        if (FILE* out = std::fopen(partial.c_str(), "wb"))
        {
            char folder[4096] = "";
            if (::getcwd(folder, sizeof folder) != nullptr)
                std::fwrite(folder, 1, std::char_traits<char>::length(folder) + 1, out);
            for (int i = 0; i < argc; ++i)
                std::fwrite(argv[i], 1, std::char_traits<char>::length(argv[i]) + 1, out);
            std::fclose(out);
            std::rename(partial.c_str(), record);
        }
    }
    return code != nullptr ? std::atoi(code) : 0;
}
