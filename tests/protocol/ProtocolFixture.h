#pragma once
// A protocol component on a scripted line, with its events recorded, and helpers for the
// protocol tests on real ports.

#include "tessel/protocol/AsciiEngine.h"
#include "tessel/protocol/ProtocolComponent.h"
#include "tests/support/ScriptedLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>
#include <vector>

namespace tessel::test {

inline QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "protocol_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance()
        ? QCoreApplication::instance()
        : new QCoreApplication(argc, argv);
    return *app;
}

// Pumps the owner thread's events until pred holds (a port's dispatch thread works meanwhile);
// a guard against a hung test, not a timing.
inline bool WaitFor(const std::function<bool()>& pred, int guardMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct Recorded {
    std::vector<std::string> events;   // "status:<options>", "error:<code>/<stored>", "finish:<code>", "log:<n>"
    std::vector<int> errors;
    std::vector<int> pauses;           // inline pauses, ms
    int finishCode = 1;                // 1: no finish yet
    int finishCount = 0;
    bool offThreadEvent = false;       // an event ran on another thread than the owner's
};

// The test is the machine at the far end of a scripted line and moves the line's clock by hand.
// Everything runs on the test's thread; nothing waits on the wall clock.
class ProtocolLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(dir.isValid());
        machine.SetBufferSizes(8192, 8192);
        protocol.SetLine(&machine);
        ASSERT_EQ(protocol.SetProtocolType(ProtocolKind::ptAscii), 0);
        protocol.Data().inlinePause = [this](int ms) {
            std::lock_guard<std::mutex> hold(mutex);
            rec.pauses.push_back(ms);
        };
        Hook();
    }

    void TearDown() override
    {
        if (protocol.InProgress())
            protocol.CancelProtocol();
        machine.SetOpen(false);
    }

    // Delivers what is due on the line and the component's posted events until pred holds.
    // Without a move of the clock or a byte from the machine nothing changes any more, so a few
    // rounds decide.
    bool WaitFor(const std::function<bool()>& pred)
    {
        for (int round = 0; round < 20; ++round) {
            machine.Settle();
            QCoreApplication::processEvents();
            if (pred())
                return true;
        }
        return false;
    }

    // Everything the machine has received on the line so far.
    QByteArray Received()
    {
        received += machine.ReadAll();
        return received;
    }

    void Hook()
    {
        QThread* owner = QThread::currentThread();
        auto note = [this, owner](std::string what) {
            std::lock_guard<std::mutex> hold(mutex);
            if (QThread::currentThread() != owner)
                rec.offThreadEvent = true;
            rec.events.push_back(std::move(what));
        };
        protocol.OnProtocolStatus = [note](uint16_t o) { note("status:" + std::to_string(o)); };
        protocol.OnProtocolLog = [note](uint16_t l) { note("log:" + std::to_string(l)); };
        protocol.OnProtocolError = [this, note](int code) {
            note("error:" + std::to_string(code) + "/" + std::to_string(protocol.ProtocolError()));
            std::lock_guard<std::mutex> hold(mutex);
            rec.errors.push_back(code);
        };
        protocol.OnProtocolFinish = [this, note](int code) {
            note("finish:" + std::to_string(code));
            std::lock_guard<std::mutex> hold(mutex);
            rec.finishCode = code;
            ++rec.finishCount;
        };
    }

    Recorded Snapshot()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return rec;
    }

    bool WaitFinish() { return WaitFor([this] { return Snapshot().finishCount > 0; }); }

    // Reads the engine's state under the record lock.
    AsciiState EngineState()
    {
        auto hold = protocol.LockRecord();
        return static_cast<AsciiEngine*>(protocol.Engine())->State();
    }

    bool WaitState(AsciiState s) { return WaitFor([this, s] { return EngineState() == s; }); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ScriptedLine machine;   // the machine's end: Send, and the clock
    QByteArray received;
    ProtocolComponent protocol;
    std::mutex mutex;
    Recorded rec;
};

} // namespace tessel::test
