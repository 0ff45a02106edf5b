#pragma once
// What a transfer session must ask whoever runs it. The main window answers with its file
// dialogs and message boxes; a service answers by its own rules and writes the failures to
// its log. Every answer is given before the call returns: the session waits for it.

#include "tessel/config/MachineConfig.h"

#include <QString>

namespace tessel {

class TransferQuestions {
public:
    virtual ~TransferQuestions() = default;

    // The program to send to `machine`: a full path, or empty when none was chosen.
    virtual QString ChooseDownloadFile(const MachineConfig& machine) = 0;
    // The file an upload from `machine` is saved to, the overwrite question already answered:
    // a full path, or empty when none was named. A name without extension gets the machine's.
    virtual QString ChooseUploadFile(const MachineConfig& machine) = 0;
    // A failure the operator must read before the transfer goes on: a program that cannot be
    // prepared or read, a received program that cannot be saved.
    virtual void ReportFailure(const QString& text) = 0;
};

} // namespace tessel
