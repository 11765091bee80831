// file_test_support.h: a private temporary folder and helpers for the file-layer tests.
#pragma once

#include "engine/io/file_errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

/// A fresh folder under the temporary folder, removed with its contents afterwards; every
/// injected file fault is cleared when the test ends.
class TempFolder
{
public:
    TempFolder()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "vfile_test.XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        m_native = templ;
    }
    ~TempFolder()
    {
        clear_file_faults_for_testing();
        std::error_code ec;
        std::filesystem::permissions(m_native, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_native, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The native path of a name inside the folder.
    std::string native(const std::string& name) const { return m_native + "/" + name; }
    /// The model's drive form of that path: "C:\tmp\vfile_test.x\name".
    std::string model(const std::string& name) const
    {
        std::string path = "C:" + native(name);
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }
    /// The same with forward slashes, as links to local files are written.
    std::string model_forward(const std::string& name) const { return "C:" + native(name); }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(native(name), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return native(name);
    }
    std::string contents(const std::string& name) const
    {
        std::ifstream in(native(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_native;
};

inline std::string pattern_bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 256); // every byte value, signed ones too
    return bytes;
}

// The sums as they must come out: each byte's signed value made positive, by its position
// counted from the start of the file.
inline std::pair<std::int64_t, std::int64_t> expected_sums(const std::string& bytes)
{
    std::int64_t odd = 0;
    std::int64_t even = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const int v = static_cast<signed char>(bytes[i]);
        ((i & 1) != 0 ? odd : even) += v < 0 ? -v : v;
    }
    return {odd, even};
}
