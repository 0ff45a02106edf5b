#pragma once
// One block of an ISO 6983 (Fanuc-style) program read into its address words, as the restart
// assistant needs them: comments "( ... )" and "; ..." left out, letters in either case, words
// with or without spaces between them (G90G54G17), values with or without a decimal point.
// A "/" at the start marks an optional block; it is read like any other block, as the control
// runs it with block delete off. Qt Core only.

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace tessel {

struct NcWord {
    char letter = 0;        // 'A'-'Z'
    QByteArrayView value;   // as written after the letter ("01", "54.1", "-2.5"); empty: none
    // The word as the program wrote it, its letter in capitals ("G54.1", "T0101").
    QByteArray Text() const;
    // A G or M code as ten times its value, so G54.1 is 541 and G1, G01 and G1.0 are all 10;
    // -1 for a value that is not a plain unsigned number.
    int Code() const;
    // An N, P or T value as a whole number; -1 when it is not one.
    qint64 Integer() const;
};

struct NcBlock {
    std::vector<NcWord> words;   // the address words with a number, in order
    bool optional = false;       // block delete: "/" or "/1" to "/9" ahead of the words
    // The first piece of custom macro the block holds ("#101", "X#1", "IF", "GOTO", "[#1+2]"):
    // what it does cannot be read here. Empty when there is none.
    QByteArray macro;

    const NcWord* Find(char letter) const;
    // Whether the block holds the G or M code `code` (as NcWord::Code counts it).
    bool Has(char letter, int code) const;
};

// Reads `line` (one block, without its line end) into `block`, whose storage is reused.
// The words' values point into `line`.
void ReadNcBlock(QByteArrayView line, NcBlock& block);

} // namespace tessel
