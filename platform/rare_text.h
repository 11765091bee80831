// rare_text.h: a text field that most records leave empty, costing one pointer while it is.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

/// A text that reads like a const std::string and costs one pointer while empty, for fields of
/// records held by the hundred thousand that few of them fill (a virus verdict, a redirect's
/// target). Copies copy the text. An empty text holds no storage: assigning an empty one frees it.
class CRareText
{
public:
    CRareText() = default;
    CRareText(std::string_view text) { assign(text); } // NOLINT(google-explicit-constructor)
    CRareText(const CRareText& other) { assign(other.str()); }
    CRareText& operator=(const CRareText& other)
    {
        if (this != &other)
            assign(other.str());
        return *this;
    }
    CRareText(CRareText&&) noexcept = default;
    CRareText& operator=(CRareText&&) noexcept = default;
    ~CRareText() = default;

    CRareText& operator=(std::string_view text)
    {
        assign(text);
        return *this;
    }
    CRareText& operator=(std::string&& text)
    {
        if (text.empty())
            m_text.reset();
        else if (m_text)
            *m_text = std::move(text);
        else
            m_text = std::make_unique<std::string>(std::move(text));
        return *this;
    }
    CRareText& operator=(const std::string& text) { return *this = std::string_view(text); }
    CRareText& operator=(const char* text) { return *this = std::string_view(text); }

    const std::string& str() const { return m_text ? *m_text : empty_text(); }
    operator const std::string&() const { return str(); } // NOLINT(google-explicit-constructor)
    operator std::string_view() const { return str(); }   // NOLINT(google-explicit-constructor)
    bool empty() const { return !m_text; }
    std::size_t size() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    void clear() { m_text.reset(); }

    friend bool operator==(const CRareText& a, const CRareText& b) { return a.str() == b.str(); }
    friend bool operator==(const CRareText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const CRareText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const CRareText& a, const char* b) { return a.str() == b; }

private:
    void assign(std::string_view text)
    {
        if (text.empty())
            m_text.reset();
        else if (m_text)
            m_text->assign(text);
        else
            m_text = std::make_unique<std::string>(text);
    }
    static const std::string& empty_text()
    {
        static const std::string empty;
        return empty;
    }

    std::unique_ptr<std::string> m_text;
};
