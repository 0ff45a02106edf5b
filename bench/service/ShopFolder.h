#pragma once
// A folder tesseld serves from: a configuration with one drip-fed machine per line, the port
// map that puts each machine's COM port on its line, a tesseld.conf serving them all, and a
// program in each machine's download folder.

#include <QByteArray>
#include <QString>
#include <vector>

namespace tessel::bench {

struct ShopLine {
    QString machine;   // its name in the configuration
    QString device;    // the line its COM port opens
};

struct ShopFolder {
    QString config;
    QString service;
    QString history;
    std::vector<int> indices;          // each line's record number, as the API names it
    std::vector<QByteArray> expected;  // what each machine must receive: the prepared program
};

inline const QString kShopProgram = QStringLiteral("O1000.nc");

// At most kLastComNumber lines: one COM port each. False, with the reason, on a failed write.
bool WriteShopFolder(const QString& dir, int baud, const std::vector<ShopLine>& lines, const QByteArray& program,
                     ShopFolder& folder, QString& error);

} // namespace tessel::bench
