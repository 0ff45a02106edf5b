#pragma once
// The message table: texts from the language file, looked up by message number.
// Slots 1-498 hold messages, slot 499 the primary font name; slot 0 is never filled. Slots
// 500-999 hold the texts Tessel has grown beyond those: a language file of the release before
// has none of them, and that release reads past them.
// Everything here runs on the UI thread; the table lives until the program ends.

#include <QByteArray>
#include <QString>

namespace tessel {

constexpr int kMessageSlots = 1000;
constexpr int kFirstMessage = 1;
constexpr int kLastMessage = 498;
constexpr int kPrimaryFontSlot = 499;
constexpr int kFirstLaterMessage = 500;
constexpr int kLastLaterMessage = 999;
// A language-file line contributes at most this many characters; a longer one ends the reading.
constexpr int kMaxLanguageLineChars = 399;

// Reads the language file at `path` into the table (which is emptied first).
// Returns false, leaving the table as it is, when the file does not exist or cannot be read.
// The file is read as UTF-8 when it is valid UTF-8 (byte-order mark or not), else as
// Windows-1252. Malformed lines are skipped silently. A message line or PRIMARYFONT line
// whose text is empty (or a lone double quote) leaves its slot empty.
[[nodiscard]] bool LoadLanguageFile(const QString& path);

// The same reading on the file's bytes (tests, fuzzing); also empties the table first.
void LoadLanguageBytes(const QByteArray& bytes);

// True when slot `number` holds a non-empty text; false for any number outside 0-999.
[[nodiscard]] bool HasMessage(int number);
// The text of slot `number`, empty when none.
QString MessageText(int number);
// Slot 499: the font the language file names. No window applies it.
QString PrimaryFontName();
// Empties every slot.
void ClearMessageTable();

} // namespace tessel
