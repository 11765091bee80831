// operation_result.h: what a maintenance operation hands back to its caller, and how it reports
// progress while it runs.
#pragma once

#include "core/error.h"

#include <functional>
#include <string>
#include <vector>

/// A link that an operation met but could not bring up to date.
struct CUnfixedLink
{
    std::string page;   // site path of the page holding it
    std::string link;   // the link as written
    std::string reason; // why it was left
};

/// The outcome of one operation. On failure the operation stopped at the step named in status
/// and message; every step finished before it is in done, in order, so the caller can show it
/// and take it back.
struct COperationResult
{
    CError status;
    std::string message;            // the failure in words; empty on success
    std::vector<std::string> done;  // one line per finished step
    std::vector<std::string> pages; // site paths of the pages written, in order
    std::vector<CUnfixedLink> unfixed;
    std::vector<std::string> skipped; // files left alone, each with the reason

    bool ok() const { return status.ok(); }
    void fail(int code, std::string_view method, std::string_view subject, std::string text)
    {
        status.set(code, "CTransaction", method, subject);
        message = std::move(text);
    }
};

/// Called with the item being worked on before each step; returning false cancels the
/// operation before that step (what was done stays done and listed).
using ProgressCallback = std::function<bool(const std::string& item)>;
