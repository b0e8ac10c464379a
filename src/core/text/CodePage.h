#pragma once
// Lamp texts: one-byte Cyrillic (Windows-1251) fixed fields and their UTF-16/UTF-8 forms.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One lamp byte to one UTF-16 character: the Cyrillic letters, Ё/ё and №; every other
// byte is taken as U+0000..U+00FF.
char16_t Cp1251ToWide(uint8_t byte);
// One UTF-16 character to one lamp byte; characters without a Cyrillic mapping keep
// their low 8 bits (U+20AC gives 0xAC), which is what the lamps have always received.
uint8_t WideToCp1251(char16_t c);

// Bytes up to the first zero byte or maxLength, whichever comes first.
std::u16string AnsiToText(const uint8_t* bytes, size_t maxLength);
// A fixed text field: the first fieldSize characters of text, zero-filled to fieldSize.
void TextToAnsi(std::u16string_view text, uint8_t* field, size_t fieldSize);

// UTF-8 forms for the command line and the simulator. Conversions go through UTF-16 so
// that they give the very bytes a screen would send for the same text; malformed UTF-8
// becomes U+FFFD first.
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view text);
std::string AnsiToUtf8(const uint8_t* bytes, size_t maxLength);
std::vector<uint8_t> Utf8ToAnsi(std::string_view utf8);
void Utf8ToAnsiField(std::string_view utf8, uint8_t* field, size_t fieldSize);
