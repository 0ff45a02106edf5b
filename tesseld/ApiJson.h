#pragma once
// The API's answers as JSON, one function per kind of thing (docs/service-api.md).

#include "tessel/history/HistoryQuery.h"
#include "tesseld/MachineSnapshot.h"
#include "tesseld/ProgramList.h"

#include <QJsonArray>
#include <QJsonObject>
#include <vector>

namespace tessel {

QJsonObject MachineJson(int index, const QString& name, const MachineSnapshot& snapshot);
QJsonObject HistoryRowJson(const HistoryRow& row);
QJsonArray ProgramsJson(const std::vector<ProgramFile>& programs);

} // namespace tessel
