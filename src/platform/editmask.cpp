// Parsing of edit masks and the conversions between a stored value and the text a masked edit
// shows. Text is UTF-8 and handled as code points, so "Ação" fills four positions.
#include "editmask.h"

namespace platform {

namespace {

// Turns a mask string into a list of positions and uses that list to convert text in both
// directions. The constructor parses the body and the two fields after it; displayText lays a
// stored value over the positions, and storedText reads a shown text back by index. Text is
// decoded to code points on entry and encoded again on return, so one position is one code point.
// The case helpers serve applyCase, which both conversions and accepts go through.
constexpr char32_t kReplacement = 0xFFFD;

std::u32string decodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p++;
        int extra = 0;
        char32_t cp = lead;
        if (lead >= 0xF0 && lead < 0xF5) {
            extra = 3;
            cp = lead & 0x07;
        } else if (lead >= 0xE0) {
            extra = lead < 0xF0 ? 2 : -1;
            cp = lead & 0x0F;
        } else if (lead >= 0xC2) {
            // Leads C0 and C1 could only start over-long forms, so they fall to the stray-byte
            // case below. For "ç", bytes C3 A7, cp starts as 3 and the loop makes it 3 * 64 + 0x27
            // = 0xE7.
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0x80) {
            extra = -1;
        }
        // p already stands behind the lead, so this also catches a sequence cut off by the end of
        // the text before its missing bytes are read.
        if (extra < 0 || end - p < extra) {
            out += kReplacement; // a stray byte stands for one unknown character
            continue;
        }
        bool valid = true;
        for (int k = 0; k < extra; ++k) {
            if ((p[k] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if (!valid) {
            // Only the lead byte is used up; the bytes after it are decoded again on their own, so
            // a valid character behind a broken one survives.
            out += kReplacement;
            continue;
        }
        p += extra;
        out += cp;
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// Letters of the Latin scripts, which is what names and codes of this system are written in.
bool isLetter(char32_t c)
{
    // The single code points are ª, µ and º; × (D7) and ÷ (F7) lie among the accented letters and
    // are left out.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == 0xAA || c == 0xB5 ||
           c == 0xBA || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

// Case pairs of Latin Extended-A: the upper-case letter is the even code point in the ranges
// 0100-0137 and 014A-0177, the odd one in 0139-0148 and 0179-017E.
bool extendedAUpperIsEven(char32_t c)
{
    return (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
}

bool extendedAUpperIsOdd(char32_t c)
{
    return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
}

// Covers ASCII, Latin-1 and Latin Extended-A; letters from 0x180 on, which isLetter also takes,
// come back unchanged. "ã" (E3) becomes C3 by the fixed distance of 0x20, and "ő" (151), odd in a
// range with even upper case, becomes 150.
char32_t toUpper(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20;
    }
    if (c == 0xFF) {
        // The upper-case form of ÿ lies outside Latin-1, so the fixed distance does not reach it.
        return 0x178;
    }
    if ((extendedAUpperIsEven(c) && c % 2 == 1) || (extendedAUpperIsOdd(c) && c % 2 == 0)) {
        return c - 1;
    }
    return c;
}

char32_t toLower(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return c + 0x20;
    }
    if (c == 0x178) {
        return 0xFF;
    }
    if ((extendedAUpperIsEven(c) && c % 2 == 0) || (extendedAUpperIsOdd(c) && c % 2 == 1)) {
        return c + 1;
    }
    return c;
}

} // namespace

TEditMask::TEditMask(std::string_view mask)
{
    const std::u32string text = decodeUtf8(mask);
    Case letterCase = Case::Keep;
    std::size_t i = 0;
    // A ';' ends the body unless a '\' stands before it: that case consumes both characters, so
    // the loop test never sees the ';'.
    for (; i < text.size() && text[i] != U';'; ++i) {
        const char32_t c = text[i];
        const bool followedBy = i + 1 < text.size();
        Position position;
        // Each position keeps the case in force when it is read, so a later '>' or '<' affects
        // only what follows it.
        position.letterCase = letterCase;
        switch (c) {
        case U'!':
            m_alignRight = true;
            // A switch character adds no position: continue goes on with the loop and drops the
            // one prepared above.
            continue;
        case U'>':
            letterCase = Case::Upper;
            continue;
        case U'<':
            if (followedBy && text[i + 1] == U'>') {
                ++i;
                letterCase = Case::Keep;
            } else {
                letterCase = Case::Lower;
            }
            continue;
        case U'\\':
            if (!followedBy) {
                continue;
            }
            position.literal = text[++i];
            break;
        case U'L':
        case U'l':
            position.kind = Kind::Letter;
            position.required = c == U'L';
            break;
        case U'A':
        case U'a':
            position.kind = Kind::LetterOrDigit;
            position.required = c == U'A';
            break;
        case U'C':
        case U'c':
            position.kind = Kind::AnyChar;
            position.required = c == U'C';
            break;
        case U'0':
        case U'9':
            position.kind = Kind::Digit;
            position.required = c == U'0';
            break;
        case U'#':
            position.kind = Kind::DigitOrSign;
            break;
        case U'_':
            position.literal = U' '; // the mask's way of writing a blank literal
            break;
        default:
            position.literal = c;
            break;
        }
        m_positions.push_back(position);
    }
    // Fields after the body: save-literals, then the blank character.
    if (i < text.size()) {
        const std::size_t save = i + 1;
        const std::size_t next = text.find(U';', save);
        // An empty field keeps its default. In "999;;x" save equals next, so literals stay saved,
        // while the blank becomes 'x'.
        if (save < text.size() && save != next) {
            m_saveLiterals = text[save] != U'0';
        }
        if (next != std::u32string::npos && next + 1 < text.size()) {
            m_blank = text[next + 1];
        }
    }
}

// Tests the character as it would look after the case rule. Whether the position is required plays
// no part here, and an index past the mask is refused.
bool TEditMask::accepts(std::size_t i, char32_t c) const
{
    if (i >= m_positions.size()) {
        return false;
    }
    const Position& p = m_positions[i];
    c = applyCase(i, c);
    switch (p.kind) {
    case Kind::Literal:
        return c == p.literal;
    case Kind::Letter:
        return isLetter(c);
    case Kind::LetterOrDigit:
        return isLetter(c) || isDigit(c);
    case Kind::AnyChar:
        return c >= U' ' && c != 0x7F;
    case Kind::Digit:
        return isDigit(c);
    case Kind::DigitOrSign:
        return isDigit(c) || c == U'+' || c == U'-';
    }
    return false;
}

char32_t TEditMask::applyCase(std::size_t i, char32_t c) const
{
    if (i >= m_positions.size()) {
        return c;
    }
    switch (m_positions[i].letterCase) {
    case Case::Upper:
        return toUpper(c);
    case Case::Lower:
        return toLower(c);
    case Case::Keep:
        break;
    }
    return c;
}

std::string TEditMask::displayText(std::string_view stored) const
{
    if (isEmpty()) {
        return std::string(stored);
    }
    const std::u32string value = decodeUtf8(stored);

    // Places the value from the input position `skip` on; returns how many it filled.
    std::u32string shown;
    auto place = [&](std::size_t skip) {
        shown.clear();
        std::size_t v = 0;
        std::size_t filled = 0;
        for (std::size_t i = 0; i < m_positions.size(); ++i) {
            const Position& p = m_positions[i];
            if (p.kind == Kind::Literal) {
                shown += p.literal;
                // Under "99/99" both "1234" and "12/34" therefore show as 12/34. While positions
                // are still being skipped the value has not started, so nothing of it may be used
                // up.
                if (v < value.size() && value[v] == p.literal && skip == 0) {
                    ++v; // the value holds this literal already
                }
            } else if (skip > 0) {
                --skip;
                shown += m_blank;
            } else if (v < value.size()) {
                const char32_t c = value[v++];
                // Characters are placed without asking accepts(), so a value of the wrong kind is
                // still shown. A stored space counts as filled although it shows as the blank.
                shown += c == U' ' ? m_blank : applyCase(i, c);
                ++filled;
            } else {
                shown += m_blank;
            }
        }
        return filled;
    };

    const std::size_t filled = place(0);
    // The first pass doubles as the measurement. For "!99/99" and "123" it fills 3 of 4 input
    // positions, so the second pass skips one and gives "_1/23".
    if (m_alignRight) {
        std::size_t inputs = 0;
        for (const Position& p : m_positions) {
            inputs += p.kind != Kind::Literal;
        }
        if (filled < inputs) {
            place(inputs - filled); // a short value goes to the last positions
        }
    }
    return encodeUtf8(shown);
}

std::string TEditMask::storedText(std::string_view shown) const
{
    if (isEmpty()) {
        return std::string(shown);
    }
    const std::u32string text = decodeUtf8(shown);
    std::u32string stored;
    for (std::size_t i = 0; i < m_positions.size(); ++i) {
        const Position& p = m_positions[i];
        if (p.kind == Kind::Literal) {
            // The literal comes from the mask, whatever character the shown text has there.
            if (m_saveLiterals) {
                stored += p.literal;
            }
            continue;
        }
        // Character i belongs to position i, so the shown text must have the layout displayText
        // gives, literals included.
        const bool empty = i >= text.size() || text[i] == m_blank || text[i] == U' ';
        if (!empty) {
            stored += applyCase(i, text[i]);
        } else if (m_saveLiterals) {
            stored += U' '; // keeps the literals where the mask puts them
        }
    }
    return encodeUtf8(stored);
}

// Parses the mask on each call; a caller with many values for one mask can keep a TEditMask
// instead.
std::string FormatMaskText(std::string_view editMask, std::string_view value)
{
    return TEditMask(editMask).displayText(value);
}

} // namespace platform
