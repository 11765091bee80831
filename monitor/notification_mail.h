// notification_mail.h: the notification mail of an event's run: its text, its header block,
// and its delivery by SMTP or by the desktop's mail hand-off.
#pragma once

#include <cstdint>
#include <string>

class CMonitorEvent;

/// The body of the event's notification at the time now.
std::string notification_body(const CMonitorEvent& event, std::int64_t now);
/// The SMTP header block (ending with the empty line) for the event at the time now.
std::string notification_headers(const CMonitorEvent& event, std::int64_t now, bool high_priority,
                                 const std::string& local_address);
/// The Date header's text (local standard time and its offset), e.g. "Tue, 15 Dec 1999 10:30:00"
/// and "-0500".
void mail_date_text(std::int64_t now, std::string& date, std::string& zone);

/// Builds the body and delivers it by the event's transport. Returns 1 in every case; a
/// delivery that failed is written to the event log (without any credential).
int compose_notification(const CMonitorEvent& event);

/// Cuts the first address off a "; "-separated recipient list.
void take_first_recipient(std::string& list, std::string& address);
/// Splits "host:port" (port 25 when none is given or it is not a number from 1 to 65535).
void split_smtp_server(const std::string& server, std::string& host, int& port);
/// True when a connection to the server ("host" or "host:port") can be made within a few seconds
/// and its first reply is 220.
bool verify_smtp_server(const std::string& server);

/// Checks the mail values of an event before they are set: none of the recipient list, the
/// sender text and the SMTP server may hold a line break or other control character. False
/// with reason set when one does.
bool check_mail_values(const std::string& recipient, const std::string& from_address,
                       const std::string& smtp_server, std::string& reason);

/// The program the "MAPI" transport hands the message to ("xdg-email" unless replaced).
void set_mail_handoff_program_for_testing(std::string program);
