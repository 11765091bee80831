// typed_address.h: what an address typed or chosen in the address bar opens.
#pragma once

#include <string>

/// The address to open and the kind stored as Settings\OpenHTTP (0 an address beginning with
/// "http", 1 another site, 2 a site map).
struct CTypedAddress
{
    std::string address; // empty: nothing to open
    int open_http = 0;
};

/// Blanks trimmed at both ends, backslashes made "/"; a text beginning with "www" or holding no
/// "/" gets "http://" in front. Both tests are case-sensitive, as the address bar always was: a
/// typed "HTTP://..." counts as another site.
CTypedAddress read_typed_address(std::string text);
