// file_test_support.h: a private temporary folder and helpers for the file-layer tests.
#pragma once

#include "engine/io/file_errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
