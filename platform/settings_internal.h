// settings_internal.h: helpers the settings store implementations share; not for other code.
#pragma once

#include "platform/ascii_case.h"

#include <string>
#include <string_view>

/// The form in which names compare: ASCII letters lower-cased, every other byte kept. Applied to
/// a whole path it folds each segment and keeps the "\" between them.
inline std::string settings_fold(std::string_view name)
{
    return lowered(name);
}

/// The path of the key above a normalised path ("" for a top-level key and for the root).
inline std::string_view settings_parent_path(std::string_view path)
{
    const auto cut = path.rfind('\\');
    return cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut);
}

/// The last segment of a normalised path.
inline std::string_view settings_leaf_name(std::string_view path)
{
    const auto cut = path.rfind('\\');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}
