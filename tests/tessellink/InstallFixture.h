#pragma once
// A temporary folder holding program files and a hand-written install store, as an
// installer would leave them on a machine.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessellink::test {

// The install store keys, written out as an installer writes them.
inline const QString kTesselUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{D0417E9B-62C8-4A3F-B715-6E08A4C93B2D}";
inline const QString kCamUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{3F6A2C10-8D44-4E1B-9A07-C2B5E91D0F36}";
inline const QString kPlusKey = "SOFTWARE\\Ardmoor, Incorporated\\Campora Plus\\Install Information";
inline const QString kStandardKey = "SOFTWARE\\Ardmoor, Incorporated\\Campora Standard\\Install Information";
inline const QString kLiteKey = "SOFTWARE\\Ardmoor, Incorporated\\Campora Lite\\Install Information";
inline const QString kClassicKey = "SOFTWARE\\Ardmoor, Incorporated\\Campora Classic\\Install Information";

// One INI section with one value.
inline QString StoreSection(const QString& key, const QString& valueName, const QString& value)
{
    return "[" + key + "]\n" + valueName + "=" + value + "\n\n";
}

class InstallFolder {
public:
    InstallFolder() { EXPECT_TRUE(root.isValid()); }

    QString Path(const QString& relative) const { return QDir(root.path()).filePath(relative); }

    // Makes an executable file at `relative`, folders included; returns its path.
    QString MakeProgram(const QString& relative, const QByteArray& content = "#!/bin/sh\n") const
    {
        const QString path = Path(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return path;
    }

    // Makes a file at `relative` that nobody may run (read and write only); returns its path.
    QString MakeUnrunnable(const QString& relative) const
    {
        const QString path = MakeProgram(relative);
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        return path;
    }

    // Writes the store file from INI text; `{root}` in it stands for this folder.
    QString WriteStore(QString text) const
    {
        text.replace("{root}", root.path());
        const QString path = Path("install-store.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return path;
    }

private:
    QTemporaryDir root;
};

} // namespace tessellink::test
