// Not a test: draws the list of control presets for the README, into the folder given on the
// command line (docs/), from the presets file Tessel ships. Run it under Xvfb so the picture
// shows a real desktop's fonts.

#include "tessel/config/ControlPresets.h"
#include "tessel/config/dialogs/ControlPresetDialog.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>

#include <cstdio>

using namespace tessel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: preset_list_screenshot <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const ControlPresetFile file = ReadControlPresets(QStringLiteral(TESSEL_PRESETS_FILE));
    if (!file.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(file.Refusal()));
        return 1;
    }
    ControlPresetDialog dialog(file.presets);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.lstPresets->setCurrentRow(0);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QString path = out.filePath(QStringLiteral("control-presets.png"));
    if (!dialog.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
