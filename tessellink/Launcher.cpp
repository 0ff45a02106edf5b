#include "tessellink/Launcher.h"

#include "tessellink/EditorTitle.h"
#include "tessellink/ForegroundWindow.h"
#include "tessellink/LauncherTexts.h"
#include "tessellink/MessageBoxes.h"
#include "tessellink/ProgramStarter.h"
#include "tessellink/TesselSearch.h"

namespace tessellink {

void RunLauncher(LauncherServices services)
{
    const std::optional<QString> title = services.foreground.Title();
    const QString editorFile = title ? EditorFileFromTitle(*title) : QString();

    const std::optional<QString> program = FindTesselProgram(services.store, services.launcherFolder);
    if (!program) {
        services.boxes.Exclamation(kMessageCaption.toString(), kCannotFindMessage.toString());
        return;
    }

    QStringList arguments;
    if (!editorFile.isEmpty())
        arguments << editorFile;
    QString error;
    if (!services.starter.Start(*program, arguments, error))
        services.errors << "tessellink: cannot start " << *program << ": " << error << Qt::endl;
}

} // namespace tessellink
