// Not a test: draws each page of the machine settings dialog for the README, for a sample
// machine, into the folder given on the command line (docs/). Run it under Xvfb so the
// pictures show a real desktop's fonts.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/dialogs/MachineSettingsDialog.h"
#include "tessel/platform/serial/PortMap.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace tessel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: settings_screenshots <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    MachineConfig m = NewMachineConfig();
    m.capability = 'B';
    m.name = "Mill 1";
    m.downloadDir = "/home/shop/programs/mill1";
    m.uploadDir = "/home/shop/uploads";
    m.downloadExt = ".nc";
    m.uploadExt = ".nc";
    m.port = 1;
    m.speed = 9600;
    m.dataBits = 7;
    m.stopBits = 2;
    m.parity = 2;
    m.handshake = 1;
    m.downComments = 1;
    m.punchLeader = 1;
    m.punchTrailer = 1;
    m.leaderFeet = 2;
    m.downFilterChars = "\x7f";
    m.triggers = {"\x12", "READY\r", "\x14", "END", "\x11", "%", "\x13", "M30"};

    QTemporaryDir folder;
    const QString mapPath = PortMapPathFor(folder.filePath("tessel.tesselcfg"));
    QString reason;
    SetPortMapEntry(mapPath, 1, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3QX9-if00-port0", &reason);

    MachineSettingsContext context;
    context.portMapPath = mapPath;
    MachineSettingsDialog dialog(m, context);
    dialog.setWindowTitle(QString::fromLatin1(m.name));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    const char* names[4] = {"files", "communication", "data", "filters"};
    int failures = 0;
    for (int page = 0; page < 4; ++page) {
        dialog.PageControl1->setCurrentIndex(page);
        if (page == 2)
            dialog.txtDReady->setFocus();   // shows the arrow and the hint
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        const QString path = out.filePath(QStringLiteral("machine-settings-%1.png").arg(QLatin1String(names[page])));
        if (!dialog.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
