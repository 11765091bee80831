// tessal_plugins.h: the plug-in libraries of custom Tessals: which of them may be loaded, loading
// each once, and calling their "Verify" export.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

/// The settings that decide which plug-in libraries may be loaded: the folder the user keeps
/// plug-ins in ("Settings"\"TessalPluginFolder", a local path; empty: none), and the libraries
/// the user approved one by one ("Settings\ApprovedTessalPlugins": "number" and the real paths
/// under "0", "1", ...).
constexpr const char* kTessalPluginSection = "Settings";
constexpr const char* kTessalPluginFolderEntry = "TessalPluginFolder";
constexpr const char* kApprovedTessalPluginsSection = "Settings\\ApprovedTessalPlugins";

/// The plug-in libraries that one link graph has loaded, by the path a Tessal names (its text).
///
/// A library runs as part of the program, so it is loaded only when its real path (links and
/// ".." resolved) lies inside the user's plug-in folder or is one the user approved; a Tessal
/// file or a site map that names a library is never enough. A library that may not or cannot
/// be loaded, or that lacks "Verify", is recorded as such, and its rules stay undecided. A
/// loaded library stays loaded until this object is destroyed.
///
/// Thread-safe: agents load and call libraries on their own threads. The lock guards the map
/// only; it is never held while a library is opened or called, so it nests inside every other
/// lock and no caller's lock is held across a library's code because of it.
class CTessalPlugins
{
public:
    /// What a plug-in exports as "Verify": the page's URL, its text (null when none was
    /// collected) and the user-agent choice 0 to 6; not 0 when the page passes.
    using VerifyFunction = int (*)(const char* url, const char* content, int user_agent);

    CTessalPlugins() = default;
    /// Closes every library.
    ~CTessalPlugins();
    CTessalPlugins(const CTessalPlugins&) = delete;
    CTessalPlugins& operator=(const CTessalPlugins&) = delete;

    /// Loads the library that the path names, unless it was tried before. Any thread, with no
    /// lock of the graph held (opening a library reads the disk).
    void load(const std::string& path);
    /// True when the path's library is loaded and exports "Verify".
    bool can_verify(const std::string& path) const;
    /// Calls the library's "Verify"; false when it cannot be called (passed is then left).
    bool verify(const std::string& path, const std::string& url, const char* content,
                int user_agent, bool& passed) const;

    /// On the user-interface thread, with no lock of the graph held: when the library may not
    /// be loaded, asks the user through the dialog services whether to load it. Yes puts its
    /// real path on the approved list and forgets an earlier refusal, so that the next load
    /// opens it. True when the library may be loaded now.
    bool ask_approval(const std::string& path);

    /// True when the library's real path lies inside the plug-in folder or is approved.
    static bool is_permitted(const std::string& path);
    /// The real native path of a Tessal's library path (model or native form); empty when the
    /// path is not absolute or does not resolve to a file.
    static std::string real_path_of(const std::string& path);
    /// The approved real paths, in the order they were approved.
    static std::vector<std::string> approved_paths();

private:
    struct CModule
    {
        void* handle = nullptr;          // null: refused or failed to load
        VerifyFunction verify = nullptr; // null: no such export
    };

    mutable std::mutex m_lock;
    std::map<std::string, CModule> m_modules;
};
