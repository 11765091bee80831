// error.h: the status record that carries every expected failure, and its message texts.
#pragma once

#include <string>
#include <string_view>

/// A status code and the subject it concerns. 82 means no error. A plain value, owned by one
/// thread; a thread reporting to another copies its record into one the other thread owns.
class CError
{
public:
    // The status codes by the meaning of their texts; callers name a code through these.
    static constexpr int kGoofyRequest = 0;
    static constexpr int kBadSiteRoot = 1;
    static constexpr int kServerConfiguration = 2;
    static constexpr int kFileNotFound = 3;
    static constexpr int kPermissionDenied = 4;
    static constexpr int kTooManyOpenFiles = 5;
    static constexpr int kDiskFull = 6;
    static constexpr int kFileError = 7;
    static constexpr int kWriteError = 8;
    static constexpr int kMoveError = 9;
    static constexpr int kDeleteError = 10;
    static constexpr int kCopyError = 11;
    static constexpr int kOpenError = 12;
    static constexpr int kCloseError = 13;
    static constexpr int kAccessDenied = 14;
    static constexpr int kWriteProtected = 15;
    static constexpr int kSharingViolation = 16;
    static constexpr int kLockViolation = 17;
    static constexpr int kPathNotFound = 18;
    static constexpr int kInvalidDrive = 19;
    static constexpr int kReadOnly = 20;
    static constexpr int kDiskNotReady = 21;
    static constexpr int kInvalidSource = 22;
    static constexpr int kInvalidDestination = 23;
    static constexpr int kSourceMissing = 24;
    static constexpr int kSourceMismatch = 25;
    static constexpr int kSameSourceAndDestination = 26;
    static constexpr int kExcludedPath = 27;
    static constexpr int kOutOfMemory = 29;
    static constexpr int kElementInternal = 30;
    static constexpr int kIteratorOutOfBounds = 31;
    static constexpr int kHTMLSyntax = 32;
    static constexpr int kInternetError = 33;
    static constexpr int kCannotConnect = 34;
    static constexpr int kConnectionReset = 35;
    static constexpr int kConnectionCancelled = 36;
    static constexpr int kInvalidURL = 37;
    static constexpr int kUnrecognizedScheme = 38;
    static constexpr int kAlreadyConnected = 39;
    static constexpr int kRequestTimedOut = 41;
    static constexpr int kNoFileOrRequest = 42;
    static constexpr int kHostNotResolved = 43;
    static constexpr int kInvalidUserName = 44;
    static constexpr int kInvalidPassword = 45;
    static constexpr int kRequestPending = 46;
    static constexpr int kHeaderNotFound = 47;
    static constexpr int kHeaderExists = 48;
    static constexpr int kLoginFailed = 49;
    static constexpr int kNoInternetHandle = 50;
    static constexpr int kMovedPermanently = 52;
    static constexpr int kMovedTemporarily = 53;
    static constexpr int kNotModified = 54;
    static constexpr int kBadRequest = 55;
    static constexpr int kUnauthorized = 56;
    static constexpr int kProxyUnauthorized = 57;
    static constexpr int kForbidden = 58;
    static constexpr int kPageNotFound = 59;
    static constexpr int kServerError = 60;
    static constexpr int kNotImplemented = 61;
    static constexpr int kBadGateway = 62;
    static constexpr int kServiceUnavailable = 63;
    static constexpr int kBadStatus = 64;
    static constexpr int kKeyNotFound = 66;
    static constexpr int kKeyNotParsed = 67;
    static constexpr int kSiteReadOnly = 69;
    static constexpr int kRefreshImpossible = 70;
    static constexpr int kSubscriptionNotFound = 71;
    static constexpr int kNothingToRead = 72;
    static constexpr int kInitializationCancelled = 73;
    static constexpr int kGeneralError = 81;
    static constexpr int kNoError = 82;

    CError() = default;

    /// Stores the code and the subject. The class and method name the reporting site ("UNKNOWN"
    /// where the reporter cannot name one); callers always pass them so a call reads as a
    /// report, but the record keeps only the code and the subject.
    void set(int code, std::string_view class_name, std::string_view method_name,
             std::string_view subject);
    void reset() { m_code = kNoError; }

    bool ok() const { return m_code == kNoError; }
    bool failed() const { return m_code != kNoError; }
    /// True for the codes that file-system errors are translated into.
    bool is_file_error() const;

    int get_code() const { return m_code; }
    std::string get_subject() const { return m_subject; }
    /// The user-facing text of the code, with the subject placed as the code's form says.
    /// Texts come from the program's string table; a code without a text gives "Unknown error".
    std::string get_message() const;

private:
    int m_code = kNoError;
    std::string m_subject;
};

/// The one process-wide record: filled and thrown (as a pointer) only where a failure must
/// leave a constructor, when a file reader cannot allocate its buffers.
CError& process_error();

/// The string-table entry that holds the text of a code, or 0 when the code has no text of its
/// own. Exposed so the string table can be checked against the codes.
int message_entry_for_code(int code);
