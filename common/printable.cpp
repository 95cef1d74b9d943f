#include "common/printable.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence at text[i] and its code point;
// 0 when the bytes there are not one (overlong forms and surrogates
// included).
size_t DecodeUtf8(const std::string& text, size_t i, uint32_t* codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t cp, least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return length;
}

// Code points beyond ASCII that print nothing visible or steer the text
// around them.
bool IsInvisible(uint32_t cp)
{
    return (cp >= 0x80 && cp <= 0x9F) ||      // C1 controls
           cp == 0xAD || cp == 0x061C ||      // soft hyphen, Arabic letter mark
           cp == 0x180E ||                    // Mongolian vowel separator
           (cp >= 0x200B && cp <= 0x200F) ||  // zero-width spaces and marks
           (cp >= 0x2028 && cp <= 0x202E) ||  // line and paragraph separators, embeddings
           (cp >= 0x2060 && cp <= 0x206F) ||  // word joiner, isolates, invisible operators
           cp == 0xFEFF ||                    // byte-order mark
           (cp >= 0xFFF9 && cp <= 0xFFFB) ||  // interlinear annotation
           (cp >= 0xFDD0 && cp <= 0xFDEF) ||  // noncharacters
           (cp & 0xFFFE) == 0xFFFE ||         // noncharacters at the end of each plane
           (cp >= 0xE0000 && cp <= 0xE007F);  // tags
}

} // namespace

std::string Printable(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    char escape[16];
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            ++i;
            continue;
        }
        if (c == '\t' || c == '\n' || c == '\r') {
            out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
            ++i;
            continue;
        }
        uint32_t cp = 0;
        size_t length = c >= 0x80 ? DecodeUtf8(text, i, &cp) : 0;
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(c));
            out += escape;
            ++i;
        } else if (IsInvisible(cp)) {
            std::snprintf(escape, sizeof escape, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(cp));
            out += escape;
            i += length;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}
