// Not a test: draws Check Program for the README, into the folder given on the command line
// (docs/): the review window after a check against the Fanuc preset's rules, and the report
// it showed. Run it under Xvfb so the pictures show a real desktop's fonts.

#include "tessel/config/ControlPresets.h"
#include "tessel/review/ReviewWindow.h"
#include "tests/support/DialogsRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

using namespace tessel;

namespace {

bool Save(QWidget& widget, const QDir& out, const char* name)
{
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QString path = out.filePath(QString::fromLatin1(name));
    if (widget.grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: review_check_screenshot <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const ControlPresetFile presets = ReadControlPresets(QStringLiteral(TESSEL_PRESETS_FILE));
    if (!presets.ok)
        return 1;
    const ControlPreset& fanuc = presets.presets.front();

    // A program as an editor on the PC leaves it: a comment in lower case, a comma, a tab and
    // no % at its end.
    QTemporaryDir folder;
    const QString programPath = folder.filePath(QStringLiteral("O2001.nc"));
    QFile program(programPath);
    if (!program.open(QIODevice::WriteOnly))
        return 1;
    program.write("%\nO2001 (BRACKET OP1)\nN10 G21 G90 G40 G80\nN20 T01 M06 (face mill 50mm)\nN30 G54 G00 X-30. Y0\n"
                  "N40 G43 H01 Z50. S1200 M03\nN50 G01 Z-1.5 F300\nN60 X130,0\nN70 G00 Z50.\nN80 M05\n"
                  "N90 G91 G28 Z0\t(home)\nN100 M30\n");
    program.close();

    QByteArray prefix;
    bool changed = false;
    ReviewWindow window(programPath, 0, prefix, changed, false);
    if (!window.LoadProgram())
        return 1;
    const MachineConfig machine = MachineFromPreset(fanuc);
    const CodeTable codeTable = BuiltInCodeTable();
    window.OfferProgramCheck(machine, fanuc.rules, codeTable);
    window.show();
    QApplication::setActiveWindow(&window);

    // Check Program pressed: the window as the check leaves it, and the report in the message
    // box as the program shows it.
    DialogsRecorder dialogs;
    ScopedDialogs scoped(dialogs);
    window.cmdCheck->click();
    if (dialogs.Messages().size() != 1 || !Save(window, out, "review-check.png"))
        return 1;
    QMessageBox report(QMessageBox::NoIcon, QString(), dialogs.Messages().front(), QMessageBox::Ok);
    report.setTextFormat(Qt::PlainText);
    report.show();
    return Save(report, out, "check-report.png") ? 0 : 1;
}
