// html_extensions.h: reading the user's own HTML extensions from the program's profile.
#pragma once

#include "platform/profile.h"

/// Reads HTMLExtensions\Items and the values "EXT1" to "EXT<Items>" into the element module's
/// list of the user's HTML extensions (set_html_extensions), each one put at the front. The
/// caller then rebuilds the extension-to-type table with init_extension_types. Reading stops at
/// the first missing value, so a damaged count cannot make it loop over billions of names.
/// UI thread, at start-up and when the preferences page opens.
void load_html_extensions(const CProfile& profile = app_profile());
