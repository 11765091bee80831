// folders.h: where the programs read their resources and write their data.
#pragma once

#include <string>

/// The read-only resource folder (string tables, templates, pictures): $VORDA_RESOURCES when
/// set, else the "resources" folder beside the running program, else the one above it.
/// Empty when none exists.
std::string resource_folder();

/// The model's drive form of a local path to the native one: "C:\home\ann\site" and
/// "C:/home/ann/site" give "/home/ann/site"; "C:" alone gives "/". Other drive letters give an
/// empty text (no such drive here), as do "//host/share" paths. A path without a drive
/// ("/a/b", "a\b") only has its backslashes turned into slashes.
std::string to_native_path(const std::string& model_path);

/// The native path to the model's drive form: "/home/ann/site" gives "C:\home\ann\site".
/// A relative path only has its slashes turned into backslashes.
std::string to_model_path(const std::string& native_path);
