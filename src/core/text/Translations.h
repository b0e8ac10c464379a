#pragma once
// The two-language text table of the lamp information screen and the event journal:
// captions, month names, state and error texts and the text of every event code.

constexpr int kLanguageCount = 2; // 0 Russian, 1 English
constexpr int kTranslationEntries = 114;

// UTF-8 text of an entry; an empty text for a language or entry outside the table.
const char* TranslationText(int language, int entry);
