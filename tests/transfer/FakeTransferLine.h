#pragma once
// A transfer line for tests of the transfer engine's loops: it records what was queued and
// drains its output buffer a fixed number of bytes per pump, so a test decides exactly when
// the line is free again.

#include "tessel/transfer/TransferLine.h"

#include <QByteArray>
#include <QList>
#include <map>

namespace tessel::test {

class FakeTransferLine : public TransferLine {
public:
    bool open = true;
    int outSize = 8192;
    int drainPerPump = 1 << 30;   // bytes the line takes per pump
    bool held = false;            // a machine's Xoff: nothing drains
    int used = 0;
    QByteArray sent;              // every byte the line has taken, in order
    QList<QByteArray> pieces;     // every PutBlock / PutString, in order
    int putWhileBusy = 0;         // PutBlock calls made while bytes still waited
    int flushes = 0;
    bool waitDrains = false;      // a wait on the line lets it take everything queued
    int lineWaits = 0;            // WaitOutBuffEmpty calls
    QByteArray input;             // received bytes not yet read
    bool dropInput = false;       // received bytes go past the triggers only
    LineSoftwareFlow flow = LineSoftwareFlow::Both;
    QList<LineSoftwareFlow> flowChanges;
    bool usesRts = false;
    bool rtsRaised = false;
    bool cts = false;
    LineTrigger nextTrigger = 1;
    std::map<LineTrigger, std::pair<QByteArray, bool>> triggers;
    // What the machine answers at once to a string it receives (before the next pump).
    std::map<QByteArray, QByteArray> answers;
    QList<LineTrigger> fired;     // triggers matched, for the test's pump to report

    // Bytes arriving from the machine: as the port does, a trigger matches only bytes that
    // arrived after it was added.
    void Receive(const QByteArray& bytes)
    {
        for (const char b : bytes) {
            if (watch)
                watch(&b, 1);
            if (!dropInput)
                input.append(b);
            stream_.append(b);
            for (const auto& [handle, t] : triggers) {
                const qsizetype n = t.first.size();
                if (stream_.size() - addedAt_[handle] < n)
                    continue;
                const QByteArray tail = stream_.right(n);
                if (t.second ? tail.compare(t.first, Qt::CaseInsensitive) == 0 : tail == t.first)
                    fired.append(handle);
            }
        }
    }
    QList<LineTrigger> TakeFired()
    {
        QList<LineTrigger> out;
        out.swap(fired);
        return out;
    }

    // Called by the test's pump: the line takes bytes from the buffer.
    void Drain()
    {
        if (held || !open)
            return;
        const int n = std::min(used, drainPerPump);
        sent += pending_.left(n);
        pending_.remove(0, n);
        used -= n;
    }

    bool IsOpen() const override { return open; }
    int OutBuffUsed() const override { return used; }
    bool WaitOutBuffEmpty(std::chrono::microseconds) override
    {
        ++lineWaits;
        if (waitDrains && !held)
            Drain();
        return used == 0;
    }
    int OutSize() const override { return outSize; }
    bool PutBlock(const char* data, int length) override
    {
        if (!open || length > outSize - used)
            return false;
        if (used != 0)
            ++putWhileBusy;
        pieces.append(QByteArray(data, length));
        pending_.append(data, length);
        used += length;
        return true;
    }
    bool PutString(const QByteArray& text) override
    {
        if (!open)
            return false;
        pieces.append(text);
        pending_.append(text);
        used += static_cast<int>(text.size());
        if (const auto answer = answers.find(text); answer != answers.end())
            Receive(answer->second);
        return true;
    }
    void FlushOutBuffer() override
    {
        ++flushes;
        pending_.clear();
        used = 0;
    }
    bool CharReady() const override { return !input.isEmpty(); }
    int InBuffUsed() const override { return static_cast<int>(input.size()); }
    bool PeekChar(int offset, char& c) const override
    {
        if (offset >= input.size())
            return false;
        c = input.at(offset);
        return true;
    }
    bool GetChar(char& c) override
    {
        if (input.isEmpty())
            return false;
        c = input.at(0);
        input.remove(0, 1);
        return true;
    }
    void FlushInBuffer() override { input.clear(); }
    void SetDropInput(bool drop) override
    {
        dropInput = drop;
        if (drop)
            input.clear();
    }
    LineTrigger AddDataTrigger(const QByteArray& text, bool ignoreCase) override
    {
        const LineTrigger handle = nextTrigger++;
        triggers[handle] = {text, ignoreCase};
        addedAt_[handle] = stream_.size();
        return handle;
    }
    void RemoveTrigger(LineTrigger handle) override { triggers.erase(handle); }
    ReceivedBytes watch;          // the watch on received data, while one is installed
    void WatchReceived(ReceivedBytes w) override
    {
        watch = open ? std::move(w) : nullptr;
        if (watch && !input.isEmpty())
            watch(input.constData(), static_cast<int>(input.size()));
    }
    LineSoftwareFlow SoftwareFlow() const override { return flow; }
    void SetSoftwareFlow(LineSoftwareFlow f) override
    {
        flow = f;
        flowChanges.append(f);
    }
    bool UsesRts() const override { return usesRts; }
    void RaiseRts() override { rtsRaised = true; }
    bool Cts() const override { return cts; }
    std::chrono::microseconds charTime{1};
    std::chrono::microseconds CharTime() const override { return charTime; }

    // The handle of the trigger watching for `text`, 0 when none does.
    LineTrigger TriggerFor(const QByteArray& text) const
    {
        for (const auto& [handle, t] : triggers)
            if (t.first == text)
                return handle;
        return 0;
    }

private:
    QByteArray pending_;
    QByteArray stream_;                       // every byte received so far
    std::map<LineTrigger, qsizetype> addedAt_;
};

} // namespace tessel::test
