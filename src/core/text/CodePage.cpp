/*
 * Converts lamp text between one-byte Cyrillic fields, UTF-16 and UTF-8. The byte functions map
 * one character at a time, and the field functions apply them over zero-terminated or zero-filled
 * buffers. The UTF-8 functions always pass through UTF-16, so UTF-8 input gives the same bytes as
 * the matching UTF-16 text.
 */
#include "core/text/CodePage.h"

#include <algorithm>

char16_t Cp1251ToWide(uint8_t byte) {
    switch (byte) {
    case 0xA8:
        return u'\u0401'; // Ё
    case 0xB8:
        return u'\u0451'; // ё
    case 0xB9:
        return u'\u2116'; // №
    default:
        break;
    }
    // Bytes 0xC0..0xFF are А..я in order, moved to U+0410..U+044F: 0xC0 + 0x350 = 0x410.
    if (byte >= 0xC0) return static_cast<char16_t>(byte + 0x350); // А..я
    return static_cast<char16_t>(byte);
}

uint8_t WideToCp1251(char16_t c) {
    switch (c) {
    case u'\u0401':
        return 0xA8;
    case u'\u0451':
        return 0xB8;
    case u'\u2116':
        return 0xB9;
    default:
        break;
    }
    // Undoes the letter shift: U+0410 keeps its low byte 0x10 and adds 0xB0, giving 0xC0, and
    // U+044F gives 0x4F + 0xB0 = 0xFF.
    if (c >= 0x0410 && c <= 0x044F) return static_cast<uint8_t>((c & 0xFF) + 0xB0);
    return static_cast<uint8_t>(c & 0xFF);
}

std::u16string AnsiToText(const uint8_t* bytes, size_t maxLength) {
    std::u16string text;
    if (bytes == nullptr) return text;
    // Reading stops at maxLength even when no zero byte is found, so a field filled to the end
    // needs no terminator.
    for (size_t i = 0; i < maxLength && bytes[i] != 0; ++i)
        text.push_back(Cp1251ToWide(bytes[i]));
    return text;
}

void TextToAnsi(std::u16string_view text, uint8_t* field, size_t fieldSize) {
    if (field == nullptr) return;
    size_t i = 0;
    for (; i < fieldSize && i < text.size(); ++i)
        field[i] = WideToCp1251(text[i]);
    // Only the rest of the field is zero-filled. Text longer than fieldSize is cut, and the field
    // then has no zero byte at all.
    std::fill(field + i, field + fieldSize, uint8_t{0});
}

std::u16string Utf8ToWide(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned lead = s[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // Leads 0x80..0xC1 and 0xF5..0xFF leave len at 0, so each is rejected as one bad byte. min
        // is the lowest code point each length may carry, which rejects overlong forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2, cp = lead & 0x1F, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3, cp = lead & 0x0F, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4, cp = lead & 0x07, min = 0x10000;
        }
        // A bad sequence gives one U+FFFD for the lead and the continuation bytes seen so far.
        size_t used = 1;
        bool ok = len != 0;
        for (; ok && used < len; ++used) {
            if (i + used >= n || (s[i + used] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Example: E2 82 AC starts with cp 2, becomes 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
            cp = (cp << 6) | (s[i + used] & 0x3F);
        }
        // Surrogate values and anything above U+10FFFF are refused even when the byte pattern
        // itself is well formed.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            // used counts the lead plus the valid continuation bytes before the failure. A
            // truncated E2 82 at the end therefore gives one U+FFFD and skips both bytes, and the
            // next byte is read as a fresh lead.
            i += std::max<size_t>(used, 1);
            continue;
        }
        if (cp >= 0x10000) {
            // Example: U+1F600 leaves 0xF600, which splits into the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Only a high surrogate followed directly by a low one is combined, and the pair uses up
        // both units.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string AnsiToUtf8(const uint8_t* bytes, size_t maxLength) {
    return WideToUtf8(AnsiToText(bytes, maxLength));
}

std::vector<uint8_t> Utf8ToAnsi(std::string_view utf8) {
    const std::u16string wide = Utf8ToWide(utf8);
    // The buffer holds one byte per UTF-16 unit, so TextToAnsi fills it exactly and adds no
    // padding.
    std::vector<uint8_t> bytes(wide.size());
    TextToAnsi(wide, bytes.data(), bytes.size());
    return bytes;
}

void Utf8ToAnsiField(std::string_view utf8, uint8_t* field, size_t fieldSize) {
    TextToAnsi(Utf8ToWide(utf8), field, fieldSize);
}
