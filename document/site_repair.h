// site_repair.h: the rules of the document's file commands that need no site: the free name of
// a copy made in its own folder and the message for a failed file operation.
#pragma once

#include "core/error.h"

#include <functional>
#include <string>

/// A destination that exists turned into a free name: "copy of " before the name, then a
/// number in brackets ("copy of a(2).htm", "copy of images(3)") while exists still answers
/// true for it. A path that does not exist is returned as it is.
std::string make_copy_name(std::string path, bool is_folder,
                           const std::function<bool(const std::string&)>& exists);

/// The text of the message box for a failed file operation, chosen by the status code, with
/// the status subject, the source and the destination where the text names them.
std::string file_operation_error_text(const CError& status, const std::string& source,
                                      const std::string& destination);
