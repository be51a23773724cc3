// A JSON text on its way to the parser. The parser reads up to kJsonPadding bytes past the end of
// what it parses; a text that has them (a received body, a string with the spare capacity) is
// parsed where it lies, any other is copied once into a padded buffer first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

//! Bytes that must be readable past the end of a JSON text for it to be parsed in place.
inline constexpr std::size_t kJsonPadding = 64;

class TJsonText
{
public:
    TJsonText(std::string_view text) : m_text(text) {} // NOLINT(google-explicit-constructor)
    TJsonText(const char* text) : m_text(text) {}      // NOLINT(google-explicit-constructor)
    //! A string whose spare capacity covers the padding is read in place.
    TJsonText(const std::string& text) // NOLINT(google-explicit-constructor)
        : m_text(text), m_padded(text.capacity() - text.size() >= kJsonPadding)
    {
    }
    //! A view the caller knows to be followed by kJsonPadding readable bytes.
    static TJsonText padded(std::string_view text)
    {
        TJsonText t(text);
        t.m_padded = true;
        return t;
    }

    //! A string its owner gives away: the reader may hand the memory of what it has read back
    //! to the system, so that a large packet and the table made of it are not both held whole.
    //! The string's bytes are garbage afterwards.
    static TJsonText disposable(std::string& text)
    {
        TJsonText t(text);
        t.m_disposable = true;
        return t;
    }

    std::string_view text() const { return m_text; }
    bool isPadded() const { return m_padded; }
    bool isDisposable() const { return m_disposable; }

private:
    std::string_view m_text;
    bool m_padded = false;
    bool m_disposable = false;
};

//! A string of text with room for the padding, so that it can be parsed in place.
inline std::string PaddedCopy(std::string_view text)
{
    std::string copy;
    copy.reserve(text.size() + kJsonPadding);
    copy.assign(text);
    return copy;
}

} // namespace platform
