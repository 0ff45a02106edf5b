// Not a test: draws the review window for the README, into the folder given on the command
// line (docs/): a program with its restart block set and a prefix being written, and a mill
// program restarted in a drilling cycle with the prefix the restart assistant suggests. Run it
// under Xvfb so the picture shows a real desktop's fonts.

#include "tessel/review/Latin1TextEdit.h"
#include "tessel/review/ProgramView.h"
#include "tessel/review/ReviewWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace tessel;

namespace {

// The program written into `folder`; empty when it cannot be.
QString WriteProgram(const QTemporaryDir& folder, const char* name, const QByteArray& text)
{
    const QString path = folder.filePath(QLatin1String(name));
    QFile program(path);
    if (!program.open(QIODevice::WriteOnly) || program.write(text) != text.size())
        return QString();
    return path;
}

// Shows the window, lets it settle, and saves it as `name` in `out`; 0 when saved.
int SavePicture(ReviewWindow& window, const std::function<void()>& arrange, const QDir& out, const char* name)
{
    window.show();
    QApplication::setActiveWindow(&window);
    arrange();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QString path = out.filePath(QLatin1String(name));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

// The restart at the finishing tool, with the lines the machine gets first.
int RestartWithPrefix(const QTemporaryDir& folder, const QDir& out)
{
    const QString program = WriteProgram(folder, "O1000.nc",
        "%\nO1000 (FLANGE OP2)\nN10 G21 G90 G40 G80\nN20 T0101 (ROUGH OD)\nN30 G50 S2500\n"
        "N40 G96 S180 M03\nN50 G00 X82.0 Z2.0 M08\nN60 G71 U2.0 R0.5\nN70 G71 P80 Q140 U0.4 W0.1 F0.25\n"
        "N80 G00 X40.0\nN90 G01 Z0 F0.15\nN100 X50.0 Z-5.0\nN110 Z-30.0\nN120 X70.0 Z-40.0\n"
        "N130 Z-62.0\nN140 X82.0\nN150 G00 X150.0 Z100.0 M09\nN160 T0202 (FINISH OD)\n"
        "N170 G96 S220 M03\nN180 G00 X82.0 Z2.0 M08\nN190 G70 P80 Q140 F0.1\nN200 G00 X150.0 Z100.0 M09\n"
        "N210 M30\n%\n");
    QByteArray prefix = "G28 U0\r\nG28 W0\r\n";
    bool changed = false;
    ReviewWindow window(program, 18, prefix, changed, false);
    if (program.isEmpty() || !window.LoadProgram())
        return 1;
    return SavePicture(window, [&] {
        window.txtSearchArg->setText(QStringLiteral("G70"));
        window.txtReview->setFocus();
    }, out, "review-restart.png");
}

// The restart at the sixth hole of a drilling cycle, Suggest Prefix pressed.
int SuggestedPrefix(const QTemporaryDir& folder, const QDir& out)
{
    const QString program = WriteProgram(folder, "O2210.nc",
        "%\nO2210 (COVER PLATE)\nN10 G21\nN20 G17 G90 G54\nN30 T4 M06 (CENTRE DRILL)\nN40 T7\n"
        "N50 S1800 M03\nN60 G43 H4 Z25.\nN70 M08\nN80 G00 X10. Y10.\nN90 G81 Z-3. R2. F120.\n"
        "N100 X30.\nN110 X50.\nN120 X70.\nN130 Y30.\nN140 X50.\nN150 X30.\nN160 X10.\nN170 G80\n"
        "N180 G00 Z50. M09\nN190 T7 M06 (DRILL 6.8)\nN200 M30\n%\n");
    QByteArray prefix;
    bool changed = false;
    ReviewWindow window(program, 17, prefix, changed, false);
    if (program.isEmpty() || !window.LoadProgram())
        return 1;
    window.resize(700, 480);
    return SavePicture(window, [&] { window.cmdSuggestPrefixClick(); }, out, "review-suggested-prefix.png");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: review_screenshot <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir folder;
    const int restart = RestartWithPrefix(folder, out);
    return restart != 0 ? restart : SuggestedPrefix(folder, out);
}
