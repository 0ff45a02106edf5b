#include "tessel/app/MainWindow.h"

#include "tessel/app/WindowPlacement.h"
#include "tessel/platform/system/ProgramFiles.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/platform/system/TempFolder.h"
#include "tessel/platform/widgets/HelpKey.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

namespace tessel {

namespace {

constexpr int kTimer1Interval = 1000;  // block-delay pacing
constexpr int kTimer2Interval = 250;   // send-loop status
constexpr int kTimer3Interval = 1000;  // time display

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setGeometry(place);
    return label;
}

// A figure panel: a sunken box holding a number or a time.
QLabel* MakeFigure(QWidget* parent, const char* name, const QRect& place)
{
    QLabel* figure = MakeLabel(parent, name, QString(), place);
    figure->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figure->setContentsMargins(2, 0, 2, 0);
    return figure;
}

QFrame* MakePanel(QWidget* parent, const char* name, const QRect& place, int shadow)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | shadow);
    panel->setGeometry(place);
    return panel;
}

StatusLamp* MakeLamp(QWidget* parent, const char* name, const QRect& place)
{
    auto* lamp = new StatusLamp(parent);
    lamp->setObjectName(QString::fromLatin1(name));
    lamp->setGeometry(place);
    return lamp;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

StartupEnvironment StartupEnvironment::FromApplication()
{
    StartupEnvironment environment;
    environment.programPath = ProgramPath();
    environment.arguments = QCoreApplication::arguments();
    return environment;
}

MainWindow::MainWindow(StartupEnvironment env, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , environment(std::move(env))
    , configReporter([this](const Message& message) { ShowMessageBox(message); },
                     [this] { environment.terminate(); })
{
    if (!environment.terminate) {
        environment.terminate = [] {
            // The damaged file has been reported; nothing is saved.
            RemovePrivateTempFolder();
            std::_Exit(kExitConfigUnreadable);
        };
    }
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tessel II"));
    SetHelpContext(this, kHelpContextMain);
    CreateControls();
    CreateMenus();
    // Single border, not resizable: the window is as big as its client area and menu.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    helpKey = new HelpKeyFilter([this](int context) { ShowHelp(context); }, this);
    qApp->installEventFilter(helpKey);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(helpKey);
}

void MainWindow::CreateControls()
{
    background = new QWidget(this);
    background->setObjectName(QStringLiteral("background"));
    background->setFixedSize(kClientWidth, kClientHeight);
    background->installEventFilter(this);
    setCentralWidget(background);

    // Panel1 stands in front of the background: clicks on it are not background clicks.
    Panel1 = MakePanel(background, "Panel1", QRect(0, 0, kPanel1Width, kClientHeight), QFrame::Raised);
    Panel1->setAttribute(Qt::WA_NoMousePropagation);

    const int titleLeft = 8, titleWidth = 66, valueLeft = 76, valueWidth = 441, rowHeight = 16;
    const std::array<int, 4> rows{6, 24, 42, 60};
    lblOperationWord = MakeLabel(Panel1, "lblOperationWord", QStringLiteral("Operation:"), {titleLeft, rows[0], titleWidth, rowHeight});
    lblMachineWord = MakeLabel(Panel1, "lblMachineWord", QStringLiteral("Machine:"), {titleLeft, rows[1], titleWidth, rowHeight});
    lblFilenameWord = MakeLabel(Panel1, "lblFilenameWord", QStringLiteral("Filename:"), {titleLeft, rows[2], titleWidth, rowHeight});
    lblStatusWord = MakeLabel(Panel1, "lblStatusWord", QStringLiteral("Status:"), {titleLeft, rows[3], titleWidth, rowHeight});
    lblOperation = MakeLabel(Panel1, "lblOperation", QString(), {valueLeft, rows[0], valueWidth, rowHeight});
    lblMachine = MakeLabel(Panel1, "lblMachine", QString(), {valueLeft, rows[1], valueWidth, rowHeight});
    lblFilename = MakeLabel(Panel1, "lblFilename", QString(), {valueLeft, rows[2], valueWidth, rowHeight});
    lblStatus = MakeLabel(Panel1, "lblStatus", QString(), {valueLeft, rows[3], valueWidth, rowHeight});
    QFont bold = lblMachine->font();
    bold.setBold(true);
    lblMachine->setFont(bold);
    lblFilename->setFont(bold);

    // The figures and lamps use a smaller type, as the designed form does, so that every
    // title fits beside its box.
    QFont small = Panel1->font();
    small.setPointSizeF(small.pointSizeF() - 1);

    Panel2 = MakePanel(Panel1, "Panel2", QRect(6, 80, 433, 46), QFrame::Sunken);
    Panel2->setFont(small);
    const int top1 = 4, top2 = 24, figureHeight = 18, figureWidth = 58;
    lblCharsTotal = MakeLabel(Panel2, "lblCharsTotal", QStringLiteral("Characters:"), {4, top1, 82, figureHeight});
    panCharsTotal = MakeFigure(Panel2, "panCharsTotal", {86, top1, figureWidth, figureHeight});
    lblElapsedTime = MakeLabel(Panel2, "lblElapsedTime", QStringLiteral("Time Elapsed:"), {4, top2, 82, figureHeight});
    panElapsedTime = MakeFigure(Panel2, "panElapsedTime", {86, top2, figureWidth, figureHeight});
    lblCharsTransferred = MakeLabel(Panel2, "lblCharsTransferred", QStringLiteral("Transferred:"), {150, top1, 92, figureHeight});
    panCharsTransferred = MakeFigure(Panel2, "panCharsTransferred", {242, top1, figureWidth, figureHeight});
    lblRemainingTime = MakeLabel(Panel2, "lblRemainingTime", QStringLiteral("Time Remaining:"), {150, top2, 92, figureHeight});
    panRemainingTime = MakeFigure(Panel2, "panRemainingTime", {242, top2, figureWidth, figureHeight});
    lblCPS = MakeLabel(Panel2, "lblCPS", QStringLiteral("Characters / Second:"), {306, top1, 124, figureHeight});
    panCPS = MakeFigure(Panel2, "panCPS", {306, top2, figureWidth, figureHeight});

    panelLights = MakePanel(Panel1, "panelLights", QRect(443, 80, 76, 46), QFrame::Sunken);
    panelLights->setFont(small);
    lblDSR = MakeLabel(panelLights, "lblDSR", QStringLiteral("DSR"), {2, 4, 25, 16});
    lblRX = MakeLabel(panelLights, "lblRX", QStringLiteral("RX"), {27, 4, 23, 16});
    lblTX = MakeLabel(panelLights, "lblTX", QStringLiteral("TX"), {51, 4, 23, 16});
    for (QLabel* label : {lblDSR, lblRX, lblTX})
        label->setAlignment(Qt::AlignCenter);
    light1 = MakeLamp(panelLights, "light1", {8, 24, 13, 13});
    light2 = MakeLamp(panelLights, "light2", {32, 24, 13, 13});
    light3 = MakeLamp(panelLights, "light3", {56, 24, 13, 13});
    // The controller lights them from the port once the transfer switches monitoring on.
    lightControl = new LampController(&ComPort1, this);
    lightControl->setObjectName(QStringLiteral("lightControl"));
    lightControl->DSRLight = light1;
    lightControl->RXDLight = light2;
    lightControl->TXDLight = light3;

    progress = new QProgressBar(Panel1);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setGeometry(6, 132, 513, 16);

    cmdGo = MakeButton(background, "cmdGo", QStringLiteral("Connect"));
    cmdReset = MakeButton(background, "cmdReset", QStringLiteral("Reset"));
    cmdStop = MakeButton(background, "cmdStop", QStringLiteral("Stop"));
    cmdGo->setEnabled(false);
    connect(cmdGo, &QPushButton::clicked, this, &MainWindow::cmdGoClick);
    connect(cmdReset, &QPushButton::clicked, this, &MainWindow::cmdResetClick);
    connect(cmdStop, &QPushButton::clicked, this, &MainWindow::cmdStopClick);
    PlacePanelsAndButtons();
    // The designed place is one pixel right of where the layout switch puts the buttons back.
    const std::array<QPushButton*, 3> buttons{cmdGo, cmdReset, cmdStop};
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(kButtonsDesignedLeft, kButtonTops[i], kButtonWidth, kButtonHeight);

    Timer1 = new QTimer(this);
    Timer1->setInterval(kTimer1Interval);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    Timer1->start();
    Timer2 = new QTimer(this);
    Timer2->setInterval(kTimer2Interval);
    connect(Timer2, &QTimer::timeout, this, &MainWindow::Timer2Timer);
    Timer3 = new QTimer(this);
    Timer3->setInterval(kTimer3Interval);
    connect(Timer3, &QTimer::timeout, this, &MainWindow::Timer3Timer);
}

void MainWindow::PlacePanelsAndButtons()
{
    const int panelLeft = panel1AlignedRight ? kClientWidth - kPanel1Width : 0;
    Panel1->move(panelLeft, 0);
    const int buttonsLeft = panel1AlignedRight ? 0 : kButtonsSwitchedBackLeft;
    const std::array<QPushButton*, 3> buttons{cmdGo, cmdReset, cmdStop};
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(buttonsLeft, kButtonTops[i], kButtonWidth, kButtonHeight);
}

void MainWindow::FormDblClick()
{
    panel1AlignedRight = !panel1AlignedRight;
    if (panel1AlignedRight)
        layoutFlags |= kLayoutButtonsLeft;
    else
        layoutFlags &= ~kLayoutButtonsLeft;
    PlacePanelsAndButtons();
}

void MainWindow::FormPaint()
{
    // A repaint means the window is back on the screen.
    if (!isMinimized())
        layoutFlags &= ~kLayoutMinimised;
}

int MainWindow::FormClose()
{
    if (closed)
        return exitCode;
    closed = true;

    if (!preparedPath.isEmpty() && QFile::exists(preparedPath))
        QFile::remove(preparedPath);

    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    awaitingTrigger = false;
    delayPending = false;
    ShutdownTransfer();

    SettingsStore store;
    const QPoint place = pos();
    const bool saved = WriteWindowPlacement(store, place.x(), place.y(), layoutFlags);
    exitCode = saved ? 0 : kExitSettingsNotSaved;
    // Nothing else is saved: the configuration is written by the dialogs only.
    QCoreApplication::exit(exitCode);
    return exitCode;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown) {
        shown = true;
        FormShow();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        layoutFlags |= kLayoutMinimised;
    QMainWindow::changeEvent(event);
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    FormPaint();
    QMainWindow::paintEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == background && event->type() == QEvent::MouseButtonDblClick) {
        FormDblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tessel
