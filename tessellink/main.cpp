// tessellink: run by the CNC editor's "send to DNC" command. Starts the DNC program on the
// file the editor in the foreground has open. Takes no arguments; the exit code is always 0.

#include "tessellink/InstallStore.h"
#include "tessellink/Launcher.h"
#include "tessellink/ProgramStarter.h"
#include "tessellink/QtMessageBoxes.h"
#include "tessellink/X11ForegroundWindow.h"

#include <QFileInfo>
#include <QTextStream>

namespace {

// The folder of this program file itself, links followed, so that a package that links the
// launcher into the search path still finds the DNC program installed beside it.
QString LauncherFolder()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString program = self.canonicalFilePath();
    return program.isEmpty() ? QString() : QFileInfo(program).path();
}

} // namespace

int main(int argc, char** argv)
{
    tessellink::X11ForegroundWindow foreground;
    const tessellink::InstallStore store(tessellink::InstallStore::SystemStorePath());
    tessellink::DetachedStarter starter;
    tessellink::QtMessageBoxes boxes(argc, argv);
    QTextStream errors(stderr);
    tessellink::RunLauncher({foreground, store, LauncherFolder(), starter, boxes, errors});
    return 0;
}
