// Edit masks of the legacy masked-edit syntax: "body;save-literals;blank".
//   body: mask characters  L l (letter, required/optional)  A a (letter or digit)  C c (any
//         character)  0 9 (digit)  # (digit or sign)  and literals; '\' makes the next character a
//         literal; '_' is a blank literal; '>' upper-cases and '<' lower-cases what follows, "<>"
//         switches case off; '!' puts a short value into the last positions (leading blanks)
//         instead of the first ones.
//   save-literals: '0' = the stored text leaves the literals out, '1' (default) keeps them.
//   blank: the character shown in empty positions (default '_').
// Example: "999;0; " accepts up to three digits and stores them without literals or blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TEditMask
{
public:
    enum class Kind
    {
        Literal,
        Letter,
        LetterOrDigit,
        AnyChar,
        Digit,
        DigitOrSign
    };
    enum class Case
    {
        Keep,
        Upper,
        Lower
    };
    struct Position
    {
        Kind kind = Kind::Literal;
        bool required = false;
        Case letterCase = Case::Keep;
        char32_t literal = 0; //!< for Kind::Literal
    };

    TEditMask() = default;
    //! Parses a mask; an empty mask accepts anything unchanged.
    explicit TEditMask(std::string_view mask);

    bool isEmpty() const { return m_positions.empty(); }
    bool saveLiterals() const { return m_saveLiterals; }
    char32_t blank() const { return m_blank; }
    const std::vector<Position>& positions() const { return m_positions; }

    //! Whether character c (UTF-32) fits position i, after the position's case rule.
    bool accepts(std::size_t i, char32_t c) const;
    //! c converted by the case rule of position i.
    char32_t applyCase(std::size_t i, char32_t c) const;

    //! The text shown for a stored value: stored characters placed into the non-literal
    //! positions in order, case rules applied, literals inserted; a stored character equal to
    //! the literal at a literal position is taken as that literal, so the value may hold the
    //! literals or not. Empty positions (no character left, or a space) show the blank
    //! character; characters beyond the mask are dropped. With '!' a short value fills the
    //! last positions.
    std::string displayText(std::string_view stored) const;
    //! The stored form of a shown text, read position by position: case rules applied; with
    //! save-literals '0' the literals and the empty positions (blank character, space or no
    //! character) are left out; with '1' the literals stay and empty positions become spaces,
    //! so the text keeps its layout ("  /  /    " for an empty date).
    std::string storedText(std::string_view shown) const;

private:
    std::vector<Position> m_positions;
    bool m_saveLiterals = true;
    char32_t m_blank = U'_';
    bool m_alignRight = false; //!< '!': a short value fills the last positions
};

//! Formats a raw value with an edit mask as the masked edit would show it (TEditMask::displayText);
//! an empty mask returns the value unchanged.
std::string FormatMaskText(std::string_view editMask, std::string_view value);

} // namespace platform
