// typed_address.cpp: the address bar's rules for a typed address.
#include "document/typed_address.h"

#include "core/url.h"
#include "platform/ascii_case.h"

CTypedAddress read_typed_address(std::string text)
{
    CTypedAddress typed;
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return typed;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (text.rfind("www", 0) == 0 || text.find('/') == std::string::npos)
        text = "http://" + text;
    if (text.rfind("http", 0) == 0)
        typed.open_http = 0;
    else
    {
        // The extension is compared in lower case, so "/maps/site.VPX" gives kind 2; without a dot
        // it stays empty, which gives kind 1.
        const std::size_t dot = text.find_last_of('.');
        const std::string extension =
            dot == std::string::npos ? std::string() : lowered(text.substr(dot + 1));
        typed.open_http = extension == "vpx" ? 2 : 1;
    }
    typed.address = std::move(text);
    return typed;
}
