#pragma once
// Everything the history holds about one transfer, as the details window lists it: one
// "Title: value" line per fact, in the operator's language.

#include "tessel/history/HistoryQuery.h"

#include <QString>

namespace tessel {

QString HistoryDetailsText(const HistoryRow& row);

} // namespace tessel
