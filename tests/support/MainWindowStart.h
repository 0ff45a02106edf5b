#pragma once
// Tessel's main window started as the program starts it, on a configuration file a test wrote.
// Header only: the test programs that use it link the application library themselves.

#include "tessel/app/MainWindow.h"

#include <QDir>
#include <QString>
#include <memory>

namespace tessel::test {

// Shows the main window started with `-c config`, its program file and the user's folder in
// folder; it reads the configuration as it is first shown. A fatal start-up error ends nothing.
inline std::unique_ptr<MainWindow> StartMainWindow(const QString& folder, const QString& config)
{
    StartupEnvironment env;
    env.programPath = QDir(folder).filePath(QStringLiteral("tessel"));
    env.arguments = {env.programPath, QStringLiteral("-c"), config};
    env.userFolder = folder;
    env.terminate = [] {};
    auto form = std::make_unique<MainWindow>(env);
    form->show();
    return form;
}

} // namespace tessel::test
