// events.h: the numbers of the event bus, the counter operations of the statistics event, the
// payload records of the events that carry more than two numbers, and the message numbers that
// the main window and the dialogs receive them as.
#pragma once

#include "platform/window_messages.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- Event numbers (slots 0..31 of CSubscriber) ----------------------------------------------
// Unless noted, an event carries wParam 0 and lParam 0. Events marked "payload" carry bus
// tickets, not values: the receiver takes the owned record with take_event_payload (subscriber.h).

constexpr int kEventCount = 32;

constexpr int kEventNewLevel = 0;             // a parsing agent took a node of a deeper level
constexpr int kEventFirstNodeDone = 1;        // the first node of a read was processed
constexpr int kEventAgentsEndedWithQueue = 2; // the last agent ended with nodes still queued
constexpr int kEventReadDone = 3;             // reading finished or was stopped
constexpr int kEventExternalCheckDone = 5;    // the last external-link checker ended
constexpr int kEventCurrentURL = 6;           // the address being read or checked changed
constexpr int kEventViewRefresh = 7;          // raised by nothing; kept for its subscribers
constexpr int kEventRestartAgent = 8;         // wParam: the agent's slot
constexpr int kEventConnectionLost = 9;       // wParam: slot of the agent that lost it
constexpr int kEventFolderWalkProgress = 10;  // the folder walk passed another 100 files
constexpr int kEventExitRequest = 11;         // wParam: exit code; lParam 0 or the marker below
constexpr int kEventStatistics = 12;          // wParam: counter operation; lParam: content flags
constexpr int kEventRecountStatistics = 13;   // raised by nothing; kept for its subscribers
constexpr int kEventLoadSaveProgress = 14;    // sent straight as kMsgPercentProgress instead
constexpr int kEventBusyAnimation = 15;       // sent straight as kMsgBusyAnimation instead
constexpr int kEventAgentEnded = 16;          // wParam: threads of that kind still running
constexpr int kEventReadFailed = 17;          // wParam: 1 when the error was "Out of memory"
constexpr int kEventLoginProgress1 = 18;      // partner document-server login texts
constexpr int kEventLoginProgress2 = 19;
constexpr int kEventSiteRerooted = 20; // the start page was redirected
constexpr int kEventRobotsFetch = 21;  // payload: wParam the server's text (std::string)
constexpr int kEventLoginProgress3 = 22;
constexpr int kEventLoginProgress4 = 23;
constexpr int kEventManagedSiteSettings = 24; // raised by nothing; kept for its subscribers
constexpr int kEventFolderTotals = 25;        // payload: wParam a CFolderTotals
constexpr int kEventFileOpCurrent = 26;       // payload: wParam the file's path (std::string)
constexpr int kEventFileOpFromTo = 27;        // payload: wParam source, lParam destination or 0
constexpr int kEventUnreadableEntries = 28;   // payload: wParam a CEventQuestion<CUnreadable...>
constexpr int kEventLoginProgress5 = 29;
constexpr int kEventLoginProgress6 = 30;
constexpr int kEventLoginFailed = 31; // raised by nothing; kept for its subscribers

/// lParam of kEventExitRequest for the stop-and-close request: the exit code is then -2.
constexpr LPARAM kStopAndCloseMarker = 0x10204080;

// ---- Counter operations of kEventStatistics (its wParam) -------------------------------------
// Operations 11 to 17 undo 0, 4, 3, 7, 5, 8 and 9. Operations 0, 1 and 11 carry the page's
// content flags in lParam; the others carry 0.

constexpr int kStatPage = 0;          // outside local reading: a page and a file; flags added
constexpr int kStatFileWithFlags = 1; // outside local reading: a file; flags added
constexpr int kStatLocalPage = 2;     // local reading only: a page and a file
constexpr int kStatJPEG = 3;          // a JPEG image and a file
constexpr int kStatGIF = 4;           // a GIF image and a file
constexpr int kStatMailLink = 5;
constexpr int kStatBrokenLink = 6;
constexpr int kStatExternalLink = 7;
constexpr int kStatFile = 8; // any other file
constexpr int kStatFailedTessal = 9;
constexpr int kStatBrokenLinkFewer = 10;
constexpr int kStatPageFewer = 11; // a page and a file fewer; flags subtracted
constexpr int kStatGIFFewer = 12;
constexpr int kStatJPEGFewer = 13;
constexpr int kStatExternalLinkFewer = 14;
constexpr int kStatMailLinkFewer = 15;
constexpr int kStatFileFewer = 16;
constexpr int kStatFailedTessalFewer = 17;

// ---- Payload records ---------------------------------------------------------------------------

/// kEventFolderTotals: the totals of a folder count so far. Counts and sizes are 64-bit, so
/// they travel as one owned record rather than packed into the two message values.
struct CFolderTotals
{
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
};

/// One entry the folder walk could not read: its path ("/" appended for a folder that could not
/// be opened) and the status code of the failure.
struct CUnreadableEntry
{
    std::string path;
    int code = 0;
};

/// kEventUnreadableEntries carries a CEventQuestion<CUnreadableEntries> (subscriber.h).
using CUnreadableEntries = std::vector<CUnreadableEntry>;

// ---- Message numbers -------------------------------------------------------------------------
// The main window's user messages; each bus event it subscribes arrives as its own number.

constexpr UINT kMsgNewLevel = 0x469;            // kEventNewLevel
constexpr UINT kMsgReadDone = 0x46a;            // kEventReadDone
constexpr UINT kMsgExternalCheckDone = 0x46c;   // kEventExternalCheckDone
constexpr UINT kMsgReadFailed = 0x46d;          // kEventReadFailed
constexpr UINT kMsgSiteRerooted = 0x46e;        // kEventSiteRerooted
constexpr UINT kMsgCurrentURL = 0x46f;          // kEventCurrentURL
constexpr UINT kMsgSiteKnown = 0x470;           // kEventFirstNodeDone
constexpr UINT kMsgRestartAgent = 0x471;        // kEventRestartAgent
constexpr UINT kMsgViewRefresh = 0x472;         // kEventViewRefresh
constexpr UINT kMsgExitRequest = 0x473;         // kEventExitRequest
constexpr UINT kMsgStatistics = 0x475;          // kEventStatistics
constexpr UINT kMsgRecountStatistics = 0x476;   // kEventRecountStatistics
constexpr UINT kMsgPercentProgress = 0x477;     // sent by site-map load/save: wParam kind, lParam %
constexpr UINT kMsgBusyAnimation = 0x478;       // sent by site-map load/save: wParam 1 on, 0 off
constexpr UINT kMsgFTPProgress = 0x481;         // sent by the file reader: piece bytes, total
constexpr UINT kMsgSetFTPProgress = 0x482;      // sent by the file reader: fill bytes, total
constexpr UINT kMsgConnectionLost = 0x47d;      // kEventConnectionLost
constexpr UINT kMsgAgentEnded = 0x47e;          // kEventAgentEnded
constexpr UINT kMsgManagedSiteSettings = 0x486; // kEventManagedSiteSettings
constexpr UINT kMsgReadErrors = 0x48a;          // kEventUnreadableEntries
constexpr UINT kMsgOutOfMemory = 0x48d;         // posted by the free-memory check, no values
constexpr UINT kMsgLoginFailed = 0x497;         // kEventLoginFailed

// Posted by a transfer job to its owner window (engine/read/transfer_job.h).
constexpr UINT kMsgTransferDone = 0x48b;      // wParam: list sources that failed (0 single)
constexpr UINT kMsgTransferFailed = 0x48c;    // wParam: the job (a CTransferJob*)
constexpr UINT kMsgTransferProgress = 0x494;  // wParam: transfer index, lParam: bytes written
constexpr UINT kMsgTransferFileSize = 0x495;  // wParam: transfer index, lParam: the FTP file size
constexpr UINT kMsgTransferConnected = 0x496; // a list transfer connected to its FTP server

// The dialogs' numbers for the events they subscribe.
constexpr UINT kMsgDlgRobotsFetch = 0x474;    // reading progress: kEventRobotsFetch
constexpr UINT kMsgDlgFolderWalk = 0x479;     // reading progress: kEventFolderWalkProgress
constexpr UINT kMsgDlgLoginProgress1 = 0x480; // reading progress: kEventLoginProgress1
constexpr UINT kMsgDlgLoginProgress2 = 0x47f; // reading progress: kEventLoginProgress2
constexpr UINT kMsgDlgLoginProgress3 = 0x484; // reading progress: kEventLoginProgress3
constexpr UINT kMsgDlgLoginProgress4 = 0x485; // reading progress: kEventLoginProgress4
constexpr UINT kMsgDlgLoginProgress5 = 0x492; // reading progress: kEventLoginProgress5
constexpr UINT kMsgDlgLoginProgress6 = 0x493; // reading progress: kEventLoginProgress6
constexpr UINT kMsgDlgFolderTotals = 0x487;   // general file properties: kEventFolderTotals
constexpr UINT kMsgDlgFileOpCurrent = 0x488;  // file-operation progress: kEventFileOpCurrent
constexpr UINT kMsgDlgFileOpFromTo = 0x489;   // file-operation progress: kEventFileOpFromTo
