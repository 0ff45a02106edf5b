#pragma once
// What a served machine's control may start by itself, as tesseld.conf sets it for the machine
// (the keys are listed in ServedList.h).

#include "tessel/config/MachineConfig.h"
#include "tesseld/ControlRequest.h"
#include "tesseld/ReceivedName.h"

#include <QSettings>
#include <QString>
#include <QStringList>

namespace tessel {

struct ControlOptions {
    bool autoReceive = false;      // a program punched while the line is idle is received and kept
    bool remoteRequest = false;    // a program under the request number asks for programs
    NamingPattern naming;          // how a received program's file is named
    int backups = 5;               // numbered backups kept of a file received again; 0 replaces
    QString requestNumber = QStringLiteral("9999");   // digits, without the O
    int requestDelayMs = 5000;     // time for the operator to switch the control to input
    RequestMatch match = RequestMatch::Number;
    bool answerRefusals = false;   // a refused request is answered with a comment program
    int endOfFileMs = 9900;        // the quiet that ends a receive (the window's 180 ticks)

    // The line is watched for what the control sends while it is idle.
    bool Listening() const { return autoReceive || remoteRequest; }
};

// Reads the keys of `machine`'s group, which `settings` has entered. A value that cannot be
// used leaves the default and adds a line to `notes`.
ControlOptions ReadControlOptions(QSettings& settings, const MachineConfig& machine, QStringList& notes);

} // namespace tessel
