#pragma once
// A transfer session with no window: the questions answered by the test, what the session
// reported kept in order.

#include "tessel/transfer/TransferSession.h"
#include "tests/support/SampleMachine.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tessel::test {

// Answers the session's questions as set; empty answers are a cancelled dialog.
struct ScriptedQuestions final : TransferQuestions {
    QString downloadFile;
    QString uploadFile;
    int downloadAsked = 0;
    int uploadAsked = 0;
    QStringList failures;

    QString ChooseDownloadFile(const MachineConfig&) override { ++downloadAsked; return downloadFile; }
    QString ChooseUploadFile(const MachineConfig&) override { ++uploadAsked; return uploadFile; }
    void ReportFailure(const QString& text) override { failures << text; }
};

// What a session reported, in order.
struct SessionLog {
    explicit SessionLog(TransferSession& session);
    QStringList statuses;
    std::vector<TransferPhase> phases;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString Write(const QString& name, const QByteArray& data) const;
    static QByteArray Read(const QString& path);
    // Runs `action` after `delayMs`, from inside whatever wait loop runs on this thread then;
    // never after the test has ended.
    void After(int delayMs, std::function<void()> action);

    QTemporaryDir dir;
    ScriptedQuestions questions;
    QObject timers;   // the context of After's timers: they go with the test
};

} // namespace tessel::test
