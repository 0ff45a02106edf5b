#pragma once
// Which machines the Download, Upload and Edit Machine menus list, where a long menu
// breaks into a second column, and which machine a -m abbreviation names.

#include "tessel/config/MachineConfig.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tessel {

// A menu of more than this many machines is split into two columns.
constexpr int kMaxSingleColumnItems = 25;

// -1 when n fits one column; otherwise the position (0-based) of the first item of the
// second column, n/2 rounded up.
int MenuBreakIndex(int n);

// Record indexes, in table order, among the first `count` records:
// Edit Machine lists every record that is neither the terminal entry nor deleted (one
// without a capability too: it is there to be repaired).
std::vector<int> EditMachineRecords(const MachineTable& table, int count);
// Download lists machines with capability D or B, Upload those with U or B.
std::vector<int> DownloadRecords(const MachineTable& table);
std::vector<int> UploadRecords(const MachineTable& table);

// The machine a -m abbreviation chooses: the one download-capable record (D or B) whose
// name starts with `abbreviation`, ignoring case. 0 when none matches or more than one
// does (an ambiguous abbreviation chooses nothing), and for an empty abbreviation.
int MatchMachine(const MachineTable& table, const QByteArray& abbreviation);

// Names are bytes; the menus show them as Latin-1.
QString MachineDisplayName(const QByteArray& name);

// A menu caption for a machine: `prefix` + name, with '&' in the name doubled so that a
// machine called "R&D Mill" shows as written and gets no accelerator.
QString MachineMenuCaption(const QString& prefix, const QByteArray& name);

} // namespace tessel
