#include "ShopFolder.h"

#include "tessel/config/ConfigFile.h"
#include "tessel/config/FolderText.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tests/support/DripFedLine.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace tessel::bench {

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

bool WriteShopFolder(const QString& dir, int baud, const std::vector<ShopLine>& lines, const QByteArray& program,
                     ShopFolder& folder, QString& error)
{
    const QDir root(dir);
    auto table = std::make_unique<MachineTable>();
    table->machines[0] = DefaultTerminalEntry();
    table->machineCount = 1;
    QByteArray served;
    folder = ShopFolder{};
    for (const ShopLine& line : lines) {
        const int index = table->machineCount++;
        MachineConfig& machine = table->machines[size_t(index)];
        machine = test::DripFedMachine(baud);
        machine.name = line.machine.toLatin1();
        // COM 1 to COM 9 cannot number 16 lines: tesseld.conf names each machine's line.
        machine.port = int16_t(kFirstComNumber);
        const QString programs = root.filePath(line.machine);
        const QString source = QDir(programs).filePath(kShopProgram);
        if (!root.mkpath(line.machine) || !WriteFile(source, program)) {
            error = QStringLiteral("cannot write ") + source;
            return false;
        }
        machine.downloadDir = StoredFolder(programs);
        served += "[" + machine.name + "]\nserved=true\nline=" + QFile::encodeName(line.device) + "\n";
        const QString prepared = root.filePath(line.machine + QStringLiteral(".prepared"));
        if (!PrepareDownloadFile(machine, source, prepared, {}, CodeTable{}).ok) {
            error = QStringLiteral("cannot prepare ") + source;
            return false;
        }
        QFile out(prepared);
        folder.expected.push_back(out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray());
        folder.indices.push_back(index);
    }
    folder.config = root.filePath(QStringLiteral("tessel.cfg"));
    folder.service = root.filePath(QStringLiteral("tesseld.conf"));
    folder.history = root.filePath(QStringLiteral("history.sqlite"));
    if (WriteConfigFile(folder.config, *table, nullptr, &error) <= 0)
        return false;
    if (!WriteFile(folder.service, served)) {
        error = QStringLiteral("cannot write ") + folder.service;
        return false;
    }
    return true;
}

} // namespace tessel::bench
