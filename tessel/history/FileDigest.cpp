#include "tessel/history/FileDigest.h"

#include <QCryptographicHash>
#include <QFile>

namespace tessel {

std::optional<FileFacts> DigestFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray piece(kPiece, Qt::Uninitialized);
    FileFacts facts;
    for (;;) {
        const qint64 got = file.read(piece.data(), kPiece);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        hash.addData(QByteArrayView(piece.constData(), got));
        facts.size += got;
    }
    facts.sha256 = QString::fromLatin1(hash.result().toHex());
    return facts;
}

} // namespace tessel
