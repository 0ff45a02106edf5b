#include "tests/session/SessionFixture.h"

#include "tests/support/TestLine.h"

#include <QFile>
#include <QTimer>

namespace tessel::test {

SessionLog::SessionLog(TransferSession& session)
{
    QObject::connect(&session, &TransferSession::StatusChanged, &session,
                     [this](int, const QString& text) { statuses << text; });
    QObject::connect(&session, &TransferSession::PhaseChanged, &session,
                     [this](TransferPhase phase) { phases.push_back(phase); });
}

void SessionTest::After(int delayMs, std::function<void()> action)
{
    QTimer::singleShot(delayMs, &timers, std::move(action));
}

void SessionTest::SetUp()
{
    EnsureCoreApp();
    ASSERT_TRUE(dir.isValid());
}

QString SessionTest::Write(const QString& name, const QByteArray& data) const
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

QByteArray SessionTest::Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tessel::test
