// site_files.h: the site's files as the operations see them: site paths checked and turned into
// paths on disk that never leave the folders an operation may write, and the kinds of file.
#pragma once

#include "maintenance/operation_result.h"
#include "maintenance/site_operations.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// True for a path from the site's root: a leading "/", no empty, "." or ".." segment (a
/// trailing "/" aside), no NUL byte.
bool is_site_path(std::string_view site_path);

/// The path below folder for the site path ("/a/b.html"), or nothing when the site path is not
/// one (no leading "/", an empty, "." or ".." segment, a NUL byte) or when a symbolic link on
/// the way leads out of folder. A refusal is recorded in result with a clear message.
std::optional<std::string> path_below(const std::string& folder, const std::string& site_path,
                                      COperationResult& result);

/// Every regular file below the folder, as site paths, sorted. Symbolic links are not followed.
std::vector<std::string> site_file_list(const std::string& folder);
/// Gives visit the path of every regular file below the folder (the folder's path followed by
/// the file's below it), in the order of the walk, symbolic links not followed, until visit
/// answers false. False when visit ended the walk so.
bool for_each_site_file(const std::string& folder,
                        const std::function<bool(const std::filesystem::path&)>& visit);

bool is_html_page(const std::string& path);
bool is_style_sheet(const std::string& path);
/// The file kinds a global replace may change: pages, style sheets, scripts and plain text.
bool is_text_file(const std::string& path);
/// A file whose extension (or its lack of one) names no type the program knows.
bool is_unknown_type_file(const std::string& path);

/// False, with code 69 in result, while the site's reading agents still work: no file changes
/// under them.
bool site_ready_for_changes(const CSiteContext& site, COperationResult& result);
