// scrambler.cpp: the password scrambler and its keys.
#include "engine/storage/scrambler.h"

#include "platform/hex_digits.h"
#include "platform/profile.h"

#include <mutex>
#include <optional>
#include <utility>

namespace
{

// Fixed texts; changing either makes every stored password unreadable.
constexpr std::string_view kBuiltinCurrentKey =
    R"key(qND5QRM$@}zIp1(WPI{q,91%;L!AIIXV<_s{xRWB~)mDRFS@=h5Y{)yS%M}fVQ.yX[M)0lq9{)xyHL}<f#Mi$ABQRgY}'j4+CD#s^Dss3-AKO[_S(+G>6cr|W99Gs)k(~]Mz|+SRX.}G!Q~:7=L4Wp+Op)key";
constexpr std::string_view kBuiltinOlderKey =
    R"key(KYF,s'Wm`iuIIBX~i6-IIe>8ZTR{:Yy_%B!/Qm3KpOAg^Yg$s)rj/[9r%&fF(XwG;!}z]G99CS't7s.!M5G/kLcR~OCR=3UmO)key";
// Checked at compile time, so an edit that adds or drops a character stops the build.
static_assert(kBuiltinCurrentKey.size() == kCurrentKeyLength);
static_assert(kBuiltinOlderKey.size() == kOlderKeyLength);

constexpr std::string_view kKeySection = "Settings";

// Holds both keys, so an override is set or cleared as a pair in one step under the lock.
struct CKeysOverride
{
    std::string current;
    std::string older;
};
std::mutex g_override_lock;
std::optional<CKeysOverride> g_override; // under g_override_lock

// The overriding key, when an override is set.
std::optional<std::string> overriding_key(bool current)
{
    // The result is a copy made under the lock, so it stays valid if another thread replaces or
    // clears the override.
    const std::lock_guard guard(g_override_lock);
    if (!g_override)
        return std::nullopt;
    return current ? g_override->current : g_override->older;
}

std::string key_setting(std::string_view entry, std::string_view builtin)
{
    std::string key = app_profile().get_string(kKeySection, entry);
    // An entry that reads back empty counts as not set.
    if (key.empty())
        key.assign(builtin);
    return key;
}

} // namespace

// XORs in place and repeats the key: with a 3-byte key, the byte at index 4 uses key[1]. The
// length stays the same, but a byte equal to its key byte becomes zero, so the result must be
// handled by size, not as a C string. The fallback for an empty key also keeps the modulo from
// dividing by zero.
void xor_scramble(std::string_view key, std::string& bytes)
{
    if (key.empty())
        key = kBuiltinCurrentKey;
    const std::size_t k = key.size();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % k]);
}

void xor_unscramble(std::string_view key, std::string& bytes)
{
    // XOR with the same byte twice restores the original: 0x41 ^ 0x13 is 0x52, and 0x52 ^ 0x13 is
    // 0x41.
    xor_scramble(key, bytes);
}

std::string scramble_password(std::string_view key, std::string_view password)
{
    std::string bytes(password);
    xor_scramble(key, bytes);
    return bytes;
}

std::string unscramble_password(std::string_view key, std::string_view stored)
{
    std::string bytes(stored);
    xor_unscramble(key, bytes);
    // The password ends at the first zero after unscrambling; without one, all the bytes are kept.
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

std::string current_scrambler_key()
{
    // An override wins over the profile entry, which wins over the built-in key.
    if (auto key = overriding_key(true))
        return std::move(*key);
    return key_setting("PasswordKey", kBuiltinCurrentKey);
}

std::string older_scrambler_key()
{
    if (auto key = overriding_key(false))
        return std::move(*key);
    return key_setting("OldPasswordKey", kBuiltinOlderKey);
}

bool set_scrambler_keys_override(std::string current, std::string older)
{
    // A refused call leaves an earlier override in place.
    if (current.empty() || older.empty())
        return false;
    const std::lock_guard guard(g_override_lock);
    g_override = CKeysOverride{std::move(current), std::move(older)};
    return true;
}

void clear_scrambler_keys_override()
{
    const std::lock_guard guard(g_override_lock);
    g_override.reset();
}

std::string_view builtin_current_scrambler_key()
{
    return kBuiltinCurrentKey;
}

std::string_view builtin_older_scrambler_key()
{
    return kBuiltinOlderKey;
}

std::string shown_password(std::string_view password)
{
    // The mask has one fixed length, so it shows whether a password is set but not how long it is.
    return password.empty() ? std::string() : std::string("******");
}

std::string hex_of_bytes(std::string_view bytes, bool upper_case)
{
    const char* digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char byte : bytes)
    {
        // A negative char would give a negative index into digits, hence the cast. 0xAF splits
        // into 10 and 15.
        const auto c = static_cast<unsigned char>(byte);
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Empty text succeeds with no bytes, so only the return value tells it from a failure. As out is
// cleared first, text must not view out's own characters. "41" gives 4 * 16 + 1 = 65.
bool bytes_of_hex(std::string_view text, std::string& out)
{
    out.clear();
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const int high = hex_digit_value(text[i]);
        const int low = hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0)
        {
            out.clear();
            return false;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}
