// scrambler.h: the password scrambler that every stored password passes through, and its keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The scrambler hides a password from a casual look at the settings or a site-map file; it is
// not encryption. Its keys are settings (section "Settings", values "PasswordKey" and
// "OldPasswordKey") whose built-in values are the defaults; every program that stores or reads
// passwords uses the same keys. A scrambled password may hold zero bytes, so every stored form
// carries its length.

/// Lengths of the built-in keys.
constexpr std::size_t kCurrentKeyLength = 153;
constexpr std::size_t kOlderKeyLength = 97;

/// Replaces each byte i of bytes by its exclusive or with byte (i mod k) of the key, k the key's
/// length. Applying it twice gives back the bytes it started from. An empty key stands for the
/// built-in current key, so nothing is ever stored in clear.
void xor_scramble(std::string_view key, std::string& bytes);
/// The same operation, for bytes read back from a store.
void xor_unscramble(std::string_view key, std::string& bytes);

/// A scrambled copy of password, as many bytes as the password has.
std::string scramble_password(std::string_view key, std::string_view password);
/// The password back from its stored bytes. A password holds no zero byte, so a stored form
/// that unscrambles to one is cut there.
std::string unscramble_password(std::string_view key, std::string_view stored);

/// The key for passwords in the settings and in site-map files of versions 5 and 6 (and the FTP
/// password of version 4): the setting, or the built-in key when it is unset or empty.
std::string current_scrambler_key();
/// The key for realm passwords in site-map files of versions 1 and 4.
std::string older_scrambler_key();
std::string_view builtin_current_scrambler_key();
std::string_view builtin_older_scrambler_key();

/// Replaces both keys for the rest of the process, settings and built-in keys alike: a tool that
/// reads the site maps of another installation passes that installation's keys. Empty keys
/// are refused (false, nothing changes), since an empty key would leave passwords in clear.
bool set_scrambler_keys_override(std::string current, std::string older);
/// Back to the settings and the built-in keys.
void clear_scrambler_keys_override();

/// Scrambled bytes as text for a file or a setting: two hexadecimal digits a byte, upper- or
/// lower-case letters.
std::string hex_of_bytes(std::string_view bytes, bool upper_case);
/// The bytes back from such a text; false (out cleared) for an odd length or a character that
/// is no hexadecimal digit.
bool bytes_of_hex(std::string_view text, std::string& out);

/// What is shown for a password: six asterisks when one is set, else nothing. The password
/// itself is never shown or logged.
std::string shown_password(std::string_view password);
