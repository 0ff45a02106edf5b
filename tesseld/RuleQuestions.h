#pragma once
// The service's answers to what a transfer session asks: the program is the one queued, an
// upload (one the control started) goes into the file the service names for it, and a failure
// goes to the log.

#include "tessel/transfer/TransferQuestions.h"

#include <QString>
#include <functional>

namespace tessel {

class RuleQuestions final : public TransferQuestions {
public:
    explicit RuleQuestions(std::function<void(const QString&)> report) : report_(std::move(report)) {}

    // The program the next download choice takes.
    void SetQueuedFile(const QString& path) { queuedFile_ = path; }
    // The file the next upload is saved into.
    void SetUploadFile(const QString& path) { uploadFile_ = path; }

    QString ChooseDownloadFile(const MachineConfig&) override { return queuedFile_; }
    QString ChooseUploadFile(const MachineConfig&) override { return uploadFile_; }
    void ReportFailure(const QString& text) override { report_(text); }

private:
    std::function<void(const QString&)> report_;
    QString queuedFile_;
    QString uploadFile_;
};

} // namespace tessel
