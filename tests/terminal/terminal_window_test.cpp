// The terminal window driven by keyboard and mouse against the simulated machine on a
// pseudo-terminal.
#include "TerminalFixture.h"
#include "WrongFormatBytes.h"

#include "tessel/config/ConfigFile.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/review/LogViewer.h"
#include "tessel/terminal/ControlDisplay.h"
#include "tessel/terminal/ViewRows.h"
#include "tests/support/LineHolder.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace tessel::test {
namespace {

struct QuietReporter : ConfigReporter {
    void ReportConfigDamaged() override {}
    void ConfigReadFailed() override {}
};

int Count(const QByteArray& text, const QByteArray& part)
{
    return int(text.count(part));
}

// --- what received characters show as --------------------------------------------------

struct DisplayCase {
    const char* mode;
    const char* shown;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.mode; }

class TerminalDisplayTest : public TerminalTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(TerminalDisplayTest, ReceivedBytesShowBoldAfterTheInMarker)
{
    StartSim(Sender("?", QByteArray("A\r\n \x1b\x7f\xff", 7)));
    StartForm(TableWithTerminal());
    OpenTerminal();
    const QByteArray mode = GetParam().mode;
    Click(mode == "Expand" ? static_cast<QAbstractButton*>(terminal->optExp)
                           : mode == "None" ? static_cast<QAbstractButton*>(terminal->optNone)
                                            : static_cast<QAbstractButton*>(terminal->optStd));
    Click(terminal->cmdOpenPort);
    ASSERT_TRUE(terminal->txtTerm->hasFocus());
    Type("?");
    const QString expected = "Out->?\nIn-->" + QString::fromLatin1(GetParam().shown);
    ASSERT_TRUE(WaitFor([&] { return Shown() == expected; })) << Shown().toStdString();
    // The marker and what follows it are bold; what was typed is not.
    EXPECT_EQ(Bold(), "\nIn-->" + QString::fromLatin1(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Modes, TerminalDisplayTest, ::testing::Values(
    DisplayCase{"Standard", "A^M^J ^[__"},
    DisplayCase{"Expand", "A<CR><LF><SP><0x7F><0xFF>"},
    DisplayCase{"None", "A______"}));

TEST_F(TerminalTest, ADisplayModeClickedWhileOpenTakesEffectAtOnce)
{
    StartSim(Sender("?", "\r"));
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cmdOpenPort);
    Type("?");
    ASSERT_TRUE(WaitFor([&] { return Shown().endsWith("In-->^M"); })) << Shown().toStdString();
    Click(terminal->optExp);
    EXPECT_TRUE(terminal->txtTerm->hasFocus());
    Type("?");
    ASSERT_TRUE(WaitFor([&] { return Shown().endsWith("In--><CR>"); })) << Shown().toStdString();
    EXPECT_EQ(Shown(), "Out->?\nIn-->^M\nOut->?\nIn--><CR>");
}

// --- typing -----------------------------------------------------------------------------

TEST_F(TerminalTest, EnterSendsCrLfOrCrAloneAsCrlfOutSays)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    ASSERT_TRUE(terminal->cbCRLFout->isChecked());
    Click(terminal->cmdOpenPort);
    PressEnter();
    ASSERT_TRUE(WaitFor([&] { return SimReceived() == "\r\n"; })) << SimReceived().toStdString();
    EXPECT_EQ(Shown(), "Out->^M^J");

    Click(terminal->cbCRLFout);
    ASSERT_FALSE(terminal->cbCRLFout->isChecked());
    PressEnter();
    Type("G1");
    ASSERT_TRUE(WaitFor([&] { return SimReceived() == "\r\n\rG1"; })) << SimReceived().toStdString();
    EXPECT_EQ(Shown(), "Out->^M^J^MG1");
    EXPECT_EQ(Bold(), "");
}

TEST_F(TerminalTest, KeysTypedWhileThePortIsClosedGoNowhere)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    terminal->txtTerm->setFocus();
    Type("abc");
    Click(terminal->cmdOpenPort);
    Click(terminal->cmdClosePort);
    Type("def");
    QTest::qWait(200);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(SimReceived(), "");
}

TEST_F(TerminalTest, WithoutEchoTypedCharactersAreSentAndLoggedButNotShown)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cbEcho);
    Click(terminal->cbLogOut);
    Click(terminal->cmdOpenPort);
    Type("G0X1");
    ASSERT_TRUE(WaitFor([&] { return SimReceived() == "G0X1"; }));
    EXPECT_EQ(Shown(), "");
    Click(terminal->cmdClose);
    ASSERT_EQ(shownLogs.size(), 1u);
    EXPECT_TRUE(shownLogs[0].second.contains("Handshaking: None\r\n\r\nOut->G0X1\r\n-----"))
        << shownLogs[0].second.toStdString();
}

// --- direction markers --------------------------------------------------------------------

TEST_F(TerminalTest, TypingReceivingTypingGivesThreeMarkedLinesAndTheLogBreaksBeforeEach)
{
    sim::SimOptions echo;
    echo.baud = 115200;
    echo.echo = true;
    StartSim(echo);
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cbLogOut);
    Click(terminal->cmdOpenPort);
    Type("x");
    ASSERT_TRUE(WaitFor([&] { return Shown() == "Out->x\nIn-->x"; })) << Shown().toStdString();
    Type("y");
    ASSERT_TRUE(WaitFor([&] { return Shown() == "Out->x\nIn-->x\nOut->y\nIn-->y"; })) << Shown().toStdString();
    Click(terminal->cmdClose);
    ASSERT_EQ(shownLogs.size(), 1u);
    EXPECT_TRUE(shownLogs[0].second.contains("\r\n\r\nOut->x\r\nIn-->x\r\nOut->y\r\nIn-->y\r\n-----"))
        << shownLogs[0].second.toStdString();
}

TEST_F(TerminalTest, AfterClearTextTheSameDirectionGoesOnAndTheOtherStartsANewLine)
{
    StartSim(Sender("?", "AB"));
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cmdOpenPort);
    Type("x");
    ASSERT_EQ(Shown(), "Out->x");
    Click(terminal->cmdClear);
    EXPECT_EQ(Shown(), "");
    EXPECT_TRUE(terminal->txtTerm->hasFocus());
    Type("y?");
    ASSERT_TRUE(WaitFor([&] { return Shown() == "y?\nIn-->AB"; })) << Shown().toStdString();
}

TEST_F(TerminalTest, ReceivedTextGoesToTheEndWhereverTheCaretWasClicked)
{
    StartSim(Sender("?", "AB"));
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cmdOpenPort);
    Type("x?");
    ASSERT_TRUE(WaitFor([&] { return Shown() == "Out->x?\nIn-->AB"; })) << Shown().toStdString();
    // A click near the start of the text moves the caret there.
    QTest::mouseClick(terminal->txtTerm->viewport(), Qt::LeftButton, {}, QPoint(8, 6));
    Type("?");
    ASSERT_TRUE(WaitFor([&] { return Shown() == "Out->x?\nIn-->AB\nOut->?\nIn-->AB"; })) << Shown().toStdString();
}

// --- the line diagnosis -------------------------------------------------------------------

TEST_F(TerminalTest, ACapturedUploadInAnotherFormatNamesTheLikelySettingUnderTheView)
{
    const QByteArray program = "%\r\nO1001 (FLANGE)\r\nN10 G90 G54 G00 X0 Y0\r\nN20 M03 S1200\r\nM30\r\n%\r\n";
    StartSim(Sender("?", SevenEvenReadAsEight(program)));
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cmdOpenPort);
    EXPECT_FALSE(terminal->lblDiagnosis->isVisible());
    const int viewHeight = terminal->txtTerm->height();
    Type("?");
    ASSERT_TRUE(WaitFor([&] { return terminal->lblDiagnosis->isVisible(); }));
    EXPECT_TRUE(terminal->lblDiagnosis->text().startsWith(
        "The characters received look like 7E sent and read as 8N1: set Data Bits to 7 and Parity to Even"))
        << terminal->lblDiagnosis->text().toStdString();
    EXPECT_EQ(terminal->txtTerm->geometry().bottom() + 1, terminal->lblDiagnosis->geometry().top());
    EXPECT_LT(terminal->txtTerm->height(), viewHeight);

    // Opened again, the terminal looks afresh.
    Click(terminal->cmdClosePort);
    Click(terminal->cmdOpenPort);
    EXPECT_FALSE(terminal->lblDiagnosis->isVisible());
    EXPECT_EQ(terminal->txtTerm->height(), viewHeight);
}

TEST_F(TerminalTest, TextReadAsSentLeavesNoDiagnosis)
{
    StartSim(Sender("?", "%\r\nO1001 (FLANGE)\r\nN10 G90 G54 G00 X0 Y0\r\nN20 M03 S1200\r\nM30\r\n%\r\n"));
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cmdOpenPort);
    Type("?");
    ASSERT_TRUE(WaitFor([&] { return Shown().contains("M30"); })) << Shown().toStdString();
    EXPECT_FALSE(terminal->lblDiagnosis->isVisible());
}

// --- opening, closing and the log ----------------------------------------------------------

TEST_F(TerminalTest, TwoOpeningsWithLogOutputGiveOneLogWithBothOpeningsAndClosings)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cbLogOut);
    Click(terminal->cmdOpenPort);
    EXPECT_FALSE(terminal->cbLogOut->isEnabled());
    EXPECT_FALSE(terminal->cboxSpeed->isEnabled());
    EXPECT_TRUE(form->lightControl->Monitoring());
    EXPECT_EQ(Status(), "Port open");
    Type("a");
    Click(terminal->cmdClosePort);
    EXPECT_FALSE(form->session->ComPort1.Open());
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(form->lightControl->Monitoring());
    EXPECT_TRUE(terminal->cbLogOut->isEnabled());
    const QString path = terminal->LogPath();
    Click(terminal->cmdOpenPort);
    Type("b");
    ASSERT_TRUE(WaitFor([&] { return SimReceived() == "ab"; }));
    EXPECT_EQ(terminal->LogPath(), path);
    Click(terminal->cmdClose);

    EXPECT_FALSE(form->session->ComPort1.Open());
    ASSERT_EQ(shownLogs.size(), 1u);
    EXPECT_EQ(shownLogs[0].first, path);
    const QByteArray log = shownLogs[0].second;
    EXPECT_EQ(Count(log, " Port Opened-----"), 2) << log.toStdString();
    EXPECT_EQ(Count(log, " Port Closed-----"), 2) << log.toStdString();
    EXPECT_TRUE(log.startsWith("\r\n-----"));
    EXPECT_TRUE(log.contains("Port: 1 Speed: 115200 Data Bits: 8 Stop Bits: 1\r\nParity: None Handshaking: None\r\n"));
    EXPECT_LT(log.indexOf("Out->a"), log.indexOf(" Port Closed"));
    // The second opening carries on with a new marked line.
    EXPECT_TRUE(log.contains("Handshaking: None\r\n\r\nOut->b")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(TerminalTest, AnOpeningWithoutLogOutputWritesNothing)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cbLogOut);
    Click(terminal->cmdOpenPort);
    Type("a");
    Click(terminal->cmdClosePort);
    Click(terminal->cbLogOut);
    Click(terminal->cmdOpenPort);
    Type("b");
    ASSERT_TRUE(WaitFor([&] { return SimReceived() == "ab"; }));
    Click(terminal->cmdClose);
    ASSERT_EQ(shownLogs.size(), 1u);
    EXPECT_EQ(Count(shownLogs[0].second, "Port Opened"), 1);
    EXPECT_FALSE(shownLogs[0].second.contains("Out->b"));
}

TEST_F(TerminalTest, APortHeldElsewhereDoesNotOpenAndLogsNothing)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cbLogOut);
    const QString device = simLine->DevicePath();
    {
        // Held by another port of this program.
        ComPort holder;
        holder.DeviceOverride = device;
        ASSERT_TRUE(holder.SetOpen(true));
        Click(terminal->cmdOpenPort);
        EXPECT_TRUE(Status().startsWith("Port is already in use: COM 1")) << qPrintable(Status());
    }
    // Held by another program.
    QProcess other;
    other.start("flock", {"-x", device, "sleep", "60"});
    ASSERT_TRUE(WaitFor([&] { return QProcess::execute("flock", {"-n", device, "true"}) != 0; }, 10000));
    Click(terminal->cmdOpenPort);
    EXPECT_TRUE(Status().startsWith("Port is in use by another application: COM 1")) << qPrintable(Status());
    other.kill();
    other.waitForFinished(5000);

    EXPECT_TRUE(terminal->cmdOpenPort->isEnabled());
    EXPECT_FALSE(terminal->cmdClosePort->isEnabled());
    EXPECT_TRUE(terminal->cboxPort->isEnabled());
    Type("a");
    EXPECT_EQ(Shown(), "");
    Click(terminal->cmdClose);
    EXPECT_TRUE(shownLogs.empty());
}

// Open Port goes through the window's own opening: a line the service holds names the service.
TEST_F(TerminalTest, APortTheServiceHoldsNamesTheService)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    LineHolder service(simLine->DevicePath(), "tesseld");
    ASSERT_TRUE(service.Ok()) << service.Error().toStdString();
    Click(terminal->cmdOpenPort);
    EXPECT_EQ(Status(), QStringLiteral("Port COM 1 (%1) is held by the Tessel service (tesseld, process %2): stop serving "
                                       "this machine in tesseld.conf, or stop the service")
                            .arg(simLine->DevicePath())
                            .arg(service.Pid()));
    EXPECT_TRUE(terminal->cmdOpenPort->isEnabled());
    EXPECT_FALSE(terminal->cmdClosePort->isEnabled());
}

TEST_F(TerminalTest, APortThatDoesNotExistSaysSo)
{
    StartSim(sim::SimOptions{});
    MachineTable table = TableWithTerminal();
    StartForm(table);
    QFile map(dir.filePath("tessel.ports"));
    ASSERT_TRUE(map.open(QIODevice::Append));
    map.write("COM4=" + dir.filePath("no-such-tty").toLocal8Bit() + "\n");
    map.close();
    OpenTerminal();
    terminal->cboxPort->setFocus();
    Pick(terminal->cboxPort, 3);
    ASSERT_EQ(terminal->cboxPort->currentText(), "COM 4");
    Click(terminal->cmdOpenPort);
    EXPECT_TRUE(Status().startsWith("Port does not exist: COM 4")) << qPrintable(Status());
    EXPECT_TRUE(terminal->cmdOpenPort->isEnabled());
}

TEST_F(TerminalTest, ShownSettingsAreStoredInTheTerminalEntryAndSaved)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal({Machine('D', "Mill")}));
    OpenTerminal();
    EXPECT_EQ(terminal->cboxPort->currentText(), "COM 1");
    EXPECT_EQ(terminal->cboxSpeed->currentText(), "115200");
    terminal->cboxSpeed->setFocus();
    Pick(terminal->cboxSpeed, 6);
    Pick(terminal->cboxParity, 2);
    Pick(terminal->cboxHandshake, 1);
    Click(terminal->cmdOpenPort);
    ASSERT_TRUE(form->session->ComPort1.Open());
    EXPECT_EQ(form->session->ComPort1.Baud, 9600);
    EXPECT_EQ(form->session->ComPort1.Parity, 2);
    EXPECT_EQ(form->session->ComPort1.GetSWFlowOptions(), SWFlowOptions::swfBoth);

    MachineTable saved;
    QuietReporter quiet;
    ASSERT_EQ(ReadConfigFile(ConfigPath(), saved, quiet), 2);
    EXPECT_EQ(saved.machines[0].capability, 'T');
    EXPECT_EQ(saved.machines[0].speed, 9600);
    EXPECT_EQ(saved.machines[0].parity, 2);
    EXPECT_EQ(saved.machines[0].handshake, 1);
    EXPECT_EQ(saved.machines[1].name, "Mill");
}

TEST_F(TerminalTest, ATableWithoutATerminalEntryShowsDefaultsAndGetsOneInFront)
{
    StartSim(sim::SimOptions{}, 2);
    MachineTable table;
    table.machines[0] = Machine('D', "Mill");
    table.machines[1] = Machine('U', "Lathe");
    table.machineCount = 2;
    StartForm(table);
    form->machineTable.currentMachine = 1;
    OpenTerminal();
    EXPECT_EQ(terminal->cboxPort->currentText(), "COM 2");
    EXPECT_EQ(terminal->cboxSpeed->currentText(), "300");
    EXPECT_EQ(terminal->cboxDBits->currentText(), "8");
    EXPECT_EQ(terminal->cboxSBits->currentText(), "1");
    EXPECT_EQ(terminal->cboxParity->currentText(), "None");
    EXPECT_EQ(terminal->cboxHandshake->currentText(), "None");
    Click(terminal->cmdOpenPort);
    ASSERT_TRUE(form->session->ComPort1.Open()) << Status().toStdString();
    Type("ok");
    ASSERT_TRUE(WaitFor([&] { return SimReceived() == "ok"; }));

    MachineTable saved;
    QuietReporter quiet;
    ASSERT_EQ(ReadConfigFile(ConfigPath(), saved, quiet), 3);
    EXPECT_EQ(saved.machines[0].capability, 'T');
    EXPECT_EQ(saved.machines[0].port, 2);
    EXPECT_EQ(saved.machines[0].speed, 300);
    EXPECT_EQ(saved.machines[1].name, "Mill");
    EXPECT_EQ(saved.machines[2].name, "Lathe");
    Click(terminal->cmdClose);
    // The main window's machine is still the lathe, now one place further on.
    EXPECT_EQ(form->machineTable.currentMachine, 2);
    EXPECT_EQ(form->machineTable.machines[2].name, "Lathe");
}

TEST_F(TerminalTest, LanguageFileReplacesCaptionsListItemsAndMarkers)
{
    QFile lan(dir.filePath("tessel.lan"));
    ASSERT_TRUE(lan.open(QIODevice::WriteOnly));
    lan.write("309,Terminal\n57,Oeffnen\n150,Keine\n156,Beide\n153,Ohne\n326,Ein>\n327,Aus>\n");
    lan.close();
    StartSim(Sender("?", "A"));
    StartForm(TableWithTerminal());
    ASSERT_TRUE(form->languageLoaded);
    OpenTerminal();
    EXPECT_EQ(terminal->windowTitle(), "Terminal");
    EXPECT_EQ(terminal->cmdOpenPort->text(), "Oeffnen");
    EXPECT_EQ(terminal->cmdClosePort->text(), "Close Port");
    EXPECT_EQ(terminal->cboxParity->itemText(0), "Keine");
    EXPECT_EQ(terminal->cboxHandshake->itemText(0), "Ohne");
    EXPECT_EQ(terminal->cboxHandshake->itemText(3), "Beide");
    EXPECT_EQ(terminal->optNone->text(), "Ohne");
    Click(terminal->cmdOpenPort);
    Type("?");
    ASSERT_TRUE(WaitFor([&] { return Shown() == "Aus>?\nEin>A"; })) << Shown().toStdString();
}

// --- copy and paste --------------------------------------------------------------------------

// Chooses an item of the view's context menu, opened with the right mouse button.
void ChooseFromContextMenu(TerminalView* view, const QString& item)
{
    bool chosen = false;
    QTimer::singleShot(0, view, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (action->text().remove('&') == item && action->isEnabled()) {
                chosen = true;
                action->trigger();
            }
        }
        menu->close();
    });
    const QPoint where = view->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, view->viewport()->mapToGlobal(where));
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_TRUE(chosen) << item.toStdString();
}

TEST_F(TerminalTest, CopyAndPasteAreOnCtrlShiftAndCtrlCStaysTheControlsCharacter)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cmdOpenPort);
    Type("G1");
    // As the keyboard gives it: Ctrl+C is the character 3.
    QTest::sendKeyEvent(QTest::Click, terminal->txtTerm, Qt::Key_C, QString(QChar(3)), Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return SimReceived() == "G1\x03"; })) << SimReceived().toStdString();

    QApplication::clipboard()->clear();
    terminal->txtTerm->selectAll();
    QTest::sendKeyEvent(QTest::Click, terminal->txtTerm, Qt::Key_C, QString(QChar(3)), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Out->G1^C");

    // A pasted program goes out as typed: each line end as Enter, which "CRLF out" makes CR LF.
    QApplication::clipboard()->setText("N10 G00\nN20 M30\r\n");
    QTest::sendKeyEvent(QTest::Click, terminal->txtTerm, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return SimReceived() == "G1\x03N10 G00\r\nN20 M30\r\n"; })) << SimReceived().toStdString();
    EXPECT_EQ(Shown(), "Out->G1^CN10 G00^M^JN20 M30^M^J");

    // The context menu offers the same, under the same keys.
    QApplication::clipboard()->setText("M02");
    ChooseFromContextMenu(terminal->txtTerm, "Paste");
    EXPECT_TRUE(WaitFor([&] { return SimReceived().endsWith("M02"); })) << SimReceived().toStdString();
    QApplication::clipboard()->clear();
    terminal->txtTerm->selectAll();
    ChooseFromContextMenu(terminal->txtTerm, "Copy");
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith("M02"));
}

TEST_F(TerminalTest, AContextMenuShowsCopyAndPasteUnderTheirKeys)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    QStringList offered;
    QTimer::singleShot(0, terminal.get(), [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator())
                    offered << action->text().remove('&') + " " + action->shortcut().toString();
            }
            menu->close();
        }
    });
    const QPoint where = terminal->txtTerm->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, terminal->txtTerm->viewport()->mapToGlobal(where));
    QApplication::sendEvent(terminal->txtTerm->viewport(), &event);
    EXPECT_EQ(offered, (QStringList{"Copy Ctrl+Shift+C", "Paste Ctrl+Shift+V", "Select All "}));
}

// A paste longer than the port's output buffer goes out whole, as the line takes it.
TEST_F(TerminalTest, APasteLongerThanTheOutputBufferGoesOutWhole)
{
    // The machine takes characters at the terminal's 115200 baud, so the paste is a second of
    // line, not fifteen.
    sim::SimOptions fast;
    fast.baud = 115200;
    StartSim(fast);
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cmdOpenPort);
    QString program;
    for (int n = 1; n <= 1000; ++n)
        program += QStringLiteral("N%1 G01 X%1\n").arg(n);
    QApplication::clipboard()->setText(program);
    QTest::sendKeyEvent(QTest::Click, terminal->txtTerm, Qt::Key_V, QString(QChar(22)), Qt::ControlModifier | Qt::ShiftModifier);
    Type("%");   // typed during the paste: after it
    const QByteArray expected = program.toLatin1().replace("\n", "\r\n") + "%";
    ASSERT_GT(expected.size(), 8192);
    EXPECT_TRUE(WaitFor([&] { return SimReceived().size() >= expected.size(); }));
    EXPECT_EQ(SimReceived(), expected);
}

// Every caption shows whole, also in a larger type than the designed one.
TEST_F(TerminalTest, CaptionsOfTheOptionsAndButtonsAreNotCut)
{
    const QFont designed = QApplication::font();
    QFont larger = designed;
    larger.setPointSizeF(designed.pointSizeF() * 1.4);
    QApplication::setFont(larger);
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal());
    OpenTerminal();
    QApplication::setFont(designed);
    const QList<QWidget*> controls{terminal->optStd, terminal->optExp, terminal->optNone, terminal->cbCRLFout,
                                   terminal->cbEcho, terminal->cbLogOut, terminal->cmdOpenPort,
                                   terminal->cmdClosePort, terminal->cmdClear, terminal->cmdClose};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_GE(control->width(), control->sizeHint().width());
        const QRect onWindow(control->mapTo(terminal.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(terminal->rect().contains(onWindow));
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
        for (QWidget* other : controls) {
            // The three options stand one under the other in their group.
            if (other == control || (other->parentWidget() == terminal->boxCC && control->parentWidget() == terminal->boxCC))
                continue;
            const QRect otherOnWindow(other->mapTo(terminal.get(), QPoint(0, 0)), other->size());
            EXPECT_FALSE(onWindow.intersects(otherOnWindow)) << other->objectName().toStdString();
        }
    }
    EXPECT_FALSE(terminal->boxCC->geometry().intersects(terminal->cbCRLFout->geometry()));
}

// --- from the main window's menu ------------------------------------------------------------

TEST_F(TerminalTest, FromTheMenuTheLogIsShownThenDeletedAndAConnectedTransferIsReset)
{
    StartSim(sim::SimOptions{});
    StartForm(TableWithTerminal({Machine('B', "Mill")}));
    QFile program(dir.filePath("p.nc"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("%\nG0X1\n%\n");
    program.close();
    dialogs.answers.push_back(program.fileName());
    form->mnuCommDownloadClick(form->mnuCommDownload->actions().at(0));
    QTest::mouseClick(form->cmdGo, Qt::LeftButton);
    ASSERT_EQ(form->session->Commands().go, MainWindow::GoAction::Transmit);
    ASSERT_TRUE(form->mnuCommTerminal->isEnabled());

    // The windows are modal: the operator's part runs inside their loops.
    QString logPath;
    QString viewerText;
    bool viewerSeen = false;
    std::function<void()> drive = [&] {
        auto* term = qobject_cast<TerminalWindow*>(QApplication::activeModalWidget());
        if (!term) {
            QTimer::singleShot(20, drive);
            return;
        }
        QTest::mouseClick(term->cbLogOut, Qt::LeftButton);
        QTest::mouseClick(term->cmdOpenPort, Qt::LeftButton);
        QTest::keyClicks(term->txtTerm, "hello");
        logPath = term->LogPath();
        std::function<void()> closeViewer = [&] {
            auto* viewer = qobject_cast<LogViewer*>(QApplication::activeModalWidget());
            if (!viewer) {
                QTimer::singleShot(20, closeViewer);
                return;
            }
            viewerSeen = true;
            viewerText = viewer->txtLog->toPlainText();
            QTest::mouseClick(viewer->cmdClose, Qt::LeftButton);
        };
        QTimer::singleShot(0, closeViewer);
        QTest::mouseClick(term->cmdClose, Qt::LeftButton);
    };
    QTimer::singleShot(0, drive);
    form->mnuCommTerminal->trigger();

    EXPECT_TRUE(viewerSeen);
    EXPECT_TRUE(viewerText.contains("Out->hello")) << viewerText.toStdString();
    EXPECT_FALSE(logPath.isEmpty());
    EXPECT_FALSE(QFile::exists(logPath));
    // The machine reads at its line's pace: the last characters may still be on the way.
    EXPECT_TRUE(WaitFor([&] { return SimReceived() == "hello"; })) << SimReceived().toStdString();
    // The terminal closed the port under the connected download: it starts again.
    EXPECT_EQ(form->session->Commands().go, MainWindow::GoAction::Connect);
    EXPECT_EQ(Status(), "Reset");
    EXPECT_EQ(form->machineTable.currentMachine, 1);
}

// --- a long, fast stream ---------------------------------------------------------------------

TEST_F(TerminalTest, TenMegabytesReceivedWhileLoggingAreAllInTheLogInOrder)
{
    QByteArray payload;
    payload.reserve(10 * 1024 * 1024 + 64);
    for (int line = 1; payload.size() < 10 * 1024 * 1024; ++line)
        payload += "N" + QByteArray::number(line) + " G01 X" + QByteArray::number(line % 997) + ".25 Y-" +
                   QByteArray::number(line % 313) + " F1200\r\n";
    // The machine sends as fast as the line takes it, far faster than 115200 would.
    StartSim(Sender("?", payload, 16000000));
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->cbLogOut);
    Click(terminal->cmdOpenPort);
    Type("?");
    ASSERT_TRUE(WaitFor([&] { return sim->Report().uploads == 1; }, 600000));
    const QString expectedTail = ReceivedText(payload.right(200), DisplayMode::Standard, BuildMnemonicTable());
    ASSERT_TRUE(WaitFor([&] { return Shown().endsWith(expectedTail); }, 60000));
    EXPECT_LE(Shown().size(), kViewCapChars + 16);
    Click(terminal->cmdClose);
    ASSERT_EQ(shownLogs.size(), 1u);
    const QByteArray log = shownLogs[0].second;
    const QByteArray expected =
        "\r\nIn-->" + ReceivedText(payload, DisplayMode::Standard, BuildMnemonicTable()).toLatin1() + "\r\n-----";
    const qsizetype at = log.indexOf("\r\nIn-->");
    ASSERT_GE(at, 0);
    // Compared in one piece: a lost, doubled or swapped byte anywhere fails.
    const QByteArray received = log.mid(at, expected.size());
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

} // namespace
} // namespace tessel::test
