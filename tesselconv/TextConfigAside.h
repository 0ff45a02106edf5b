#pragma once
// Tessel reads its text configuration (tessel.tesselcfg) before the binary file the
// converter writes (tessel.cfg), and the binary one only when the text file yields no
// section at all. Its first start writes a text file holding the terminal entry alone, so
// a file converted after that start is never read and the operator sees no machines. The
// converter names such a text file and can move it aside.

#include <QString>

namespace tesselconv {

inline constexpr char kTextConfigExtension[] = ".tesselcfg";

// The text configuration Tessel would read in place of `outputPath`, or empty when there
// is none. For the output Tessel reads by default (DefaultOutputPath) it is
// tessel.tesselcfg where Tessel keeps that file, which it chooses on its own (beside the
// program or in the user's folder); for any other output, the file of the same base name
// beside it. Only a regular file counts: Tessel reads nothing else.
QString TextConfigInTheWay(const QString& outputPath, const QString& programPath,
                           const QString& userFolder = QString());

// Tessel's own name for a kept copy of a text configuration: "<file>.bak".
QString TextConfigAsidePath(const QString& textPath);

// Renames the text file to its aside name, replacing an older copy there. False with the
// system's reason when it cannot; the file is then where it was.
bool MoveTextConfigAside(const QString& textPath, QString* reason);

// The window's question, the command line's warning (which names the option that moves
// the file), and the reports of a move.
QString TextConfigQuestion(const QString& textPath, const QString& outputPath);
QString TextConfigWarning(const QString& textPath, const QString& outputPath);
QString TextConfigMovedText(const QString& textPath);
QString TextConfigMoveFailureText(const QString& textPath, const QString& reason);

} // namespace tesselconv
