#include "tessel/app/MainWindow.h"

#include "tessel/app/WindowPlacement.h"
#include "tessel/platform/system/ProgramFiles.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/platform/system/TempFolder.h"
#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/platform/widgets/HelpKey.h"
#include "tessel/platform/widgets/StatusLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace tessel {

namespace {

// Closing while a transfer runs: the control would be left with part of a program.
constexpr Message kQuitDuringDownload{0, "A download to %1 is running. Stop it and quit?"};
constexpr Message kQuitDuringUpload{0, "An upload from %1 is running. Stop it and quit?"};
constexpr Message kQuitUnsaved{0, "The program received from %1 could not be saved. Quit without it?"};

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
    // Enter presses the button that has the keyboard, as Space does.
    button->setAutoDefault(true);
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
    session = std::make_unique<TransferSession>(*this);
    CreateControls();
    CreateMenus();
    ShowSession();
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

    // The status line has two lines: its texts say what to do next and must show whole.
    const int titleLeft = 8, titleWidth = 66, valueLeft = 76, valueWidth = 441, rowHeight = 16;
    const std::array<int, 4> rows{kRowTops[0], kRowTops[1], kRowTops[2], kRowTops[3]};
    lblOperationWord = MakeLabel(Panel1, "lblOperationWord", QStringLiteral("Operation:"), {titleLeft, rows[0], titleWidth, rowHeight});
    lblMachineWord = MakeLabel(Panel1, "lblMachineWord", QStringLiteral("Machine:"), {titleLeft, rows[1], titleWidth, rowHeight});
    lblFilenameWord = MakeLabel(Panel1, "lblFilenameWord", QStringLiteral("Filename:"), {titleLeft, rows[2], titleWidth, rowHeight});
    lblStatusWord = MakeLabel(Panel1, "lblStatusWord", QStringLiteral("Status:"), {titleLeft, rows[3], titleWidth, rowHeight});
    lblOperation = MakeLabel(Panel1, "lblOperation", QString(), {valueLeft, rows[0], valueWidth, rowHeight});
    lblMachine = MakeLabel(Panel1, "lblMachine", QString(), {valueLeft, rows[1], valueWidth, rowHeight});
    lblFilename = MakeLabel(Panel1, "lblFilename", QString(), {valueLeft, rows[2], valueWidth, rowHeight});
    lblStatus = new StatusLabel(Panel1);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(valueLeft, rows[3], valueWidth, kPanel2Top - 2 - rows[3]);
    QFont bold = lblMachine->font();
    bold.setBold(true);
    lblMachine->setFont(bold);
    lblFilename->setFont(bold);

    // The figures and lamps use a smaller type, as the designed form does, so that every
    // title fits beside its box.
    QFont small = Panel1->font();
    small.setPointSizeF(small.pointSizeF() - 1);

    Panel2 = MakePanel(Panel1, "Panel2", QRect(6, kPanel2Top, 433, kPanel2Height), QFrame::Sunken);
    Panel2->setFont(small);
    lblCharsTotal = MakeLabel(Panel2, "lblCharsTotal", QStringLiteral("Characters:"), {});
    panCharsTotal = MakeFigure(Panel2, "panCharsTotal", {});
    lblElapsedTime = MakeLabel(Panel2, "lblElapsedTime", QStringLiteral("Time Elapsed:"), {});
    panElapsedTime = MakeFigure(Panel2, "panElapsedTime", {});
    lblCharsTransferred = MakeLabel(Panel2, "lblCharsTransferred", QStringLiteral("Transferred:"), {});
    panCharsTransferred = MakeFigure(Panel2, "panCharsTransferred", {});
    lblRemainingTime = MakeLabel(Panel2, "lblRemainingTime", QStringLiteral("Time Remaining:"), {});
    panRemainingTime = MakeFigure(Panel2, "panRemainingTime", {});
    lblCPS = MakeLabel(Panel2, "lblCPS", QStringLiteral("Characters / Second:"), {});
    panCPS = MakeFigure(Panel2, "panCPS", {});
    LayOutFigures();

    panelLights = MakePanel(Panel1, "panelLights", QRect(443, kPanel2Top, 76, kPanel2Height), QFrame::Sunken);
    panelLights->setFont(small);
    lblDSR = MakeLabel(panelLights, "lblDSR", QStringLiteral("DSR"), {2, 4, 25, 16});
    lblRX = MakeLabel(panelLights, "lblRX", QStringLiteral("RX"), {27, 4, 23, 16});
    lblTX = MakeLabel(panelLights, "lblTX", QStringLiteral("TX"), {51, 4, 23, 16});
    for (QLabel* label : {lblDSR, lblRX, lblTX})
        label->setAlignment(Qt::AlignCenter);
    light1 = MakeLamp(panelLights, "light1", {8, 24, 13, 13});
    light2 = MakeLamp(panelLights, "light2", {32, 24, 13, 13});
    light3 = MakeLamp(panelLights, "light3", {56, 24, 13, 13});
    // An operator at the machine sees no status line: a failed transfer or a lost line is
    // shown over the lamps in red until the next choice or the next transfer.
    lblAlarm = MakeLabel(panelLights, "lblAlarm", QString(), panelLights->rect());
    lblAlarm->setAlignment(Qt::AlignCenter);
    lblAlarm->setWordWrap(true);
    lblAlarm->setAutoFillBackground(true);
    QPalette alarmColours = lblAlarm->palette();
    alarmColours.setColor(QPalette::Window, QColor(200, 0, 0));
    alarmColours.setColor(QPalette::WindowText, Qt::white);
    lblAlarm->setPalette(alarmColours);
    QFont alarmFont = small;
    alarmFont.setBold(true);
    lblAlarm->setFont(alarmFont);
    lblAlarm->hide();
    // The controller lights them from the port once the transfer switches monitoring on.
    lightControl = new LampController(&session->ComPort1, this);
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

    cmdGo = MakeButton(background, "cmdGo", QStringLiteral("Co&nnect"));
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

    Timer1 = &session->Timer1;
    Timer2 = &session->Timer2;
    Timer3 = &session->Timer3;
}

void MainWindow::LayOutFigures()
{
    // Every title stands beside its box, as the rows above do: the counts and the rate on the
    // first line, the two times on the second. A column is as wide as its longest title; titles
    // too long for the panel (a language file's) get smaller type until they fit.
    struct Pair {
        QLabel* title;
        QLabel* box;
    };
    const std::array<std::array<Pair, 2>, 3> columns{{
        {{{lblCharsTotal, panCharsTotal}, {lblElapsedTime, panElapsedTime}}},
        {{{lblCharsTransferred, panCharsTransferred}, {lblRemainingTime, panRemainingTime}}},
        {{{lblCPS, panCPS}, {nullptr, nullptr}}},
    }};
    constexpr int kMargin = 4, kTitleGap = 4, kPairGap = 8, kSmallestPoints = 6;
    constexpr std::array<int, 2> kTops{3, 23};
    constexpr int kFigureHeight = 18;
    const int room = Panel2->width() - 2 * Panel2->frameWidth();
    QFont font = Panel2->font();
    std::array<int, 3> titleWidths{};
    int boxWidth = 0;
    for (;;) {
        const QFontMetrics metrics(font);
        // A box holds a time, or a count of a large program, with its frame and margins.
        boxWidth = std::max(metrics.horizontalAdvance(QStringLiteral("00:00:00")),
                            metrics.horizontalAdvance(QStringLiteral("99999999"))) + 8;
        int width = 2 * kMargin + 2 * kPairGap;
        for (size_t c = 0; c < columns.size(); ++c) {
            titleWidths[c] = 0;
            for (const Pair& pair : columns[c])
                if (pair.title)
                    titleWidths[c] = std::max(titleWidths[c], metrics.horizontalAdvance(pair.title->text()) + 1);
            width += titleWidths[c] + kTitleGap + boxWidth;
        }
        if (width <= room || font.pointSizeF() <= kSmallestPoints)
            break;
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    int left = Panel2->frameWidth() + kMargin;
    for (size_t c = 0; c < columns.size(); ++c) {
        for (size_t row = 0; row < columns[c].size(); ++row) {
            const Pair& pair = columns[c][row];
            if (!pair.title)
                continue;
            pair.title->setFont(font);
            pair.box->setFont(font);
            pair.title->setGeometry(left, kTops[row], titleWidths[c], kFigureHeight);
            pair.box->setGeometry(left + titleWidths[c] + kTitleGap, kTops[row], boxWidth, kFigureHeight);
        }
        left += titleWidths[c] + kTitleGap + boxWidth + kPairGap;
    }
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

    ShutdownTransfer();

    SettingsStore store;
    // The client area's corner (see RestorePosition).
    const QPoint place = geometry().topLeft();
    const bool saved = WriteWindowPlacement(store, place.x(), place.y(), layoutFlags);
    exitCode = saved ? 0 : kExitSettingsNotSaved;
    // Nothing else is saved: the configuration is written by the dialogs only.
    QCoreApplication::exit(exitCode);
    return exitCode;
}

void MainWindow::setVisible(bool visible)
{
    // The place is given before the window is first made, while it has no frame yet.
    if (visible && !positionRestored) {
        positionRestored = true;
        RestorePosition();
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown) {
        shown = true;
        FormShow();
    }
}

QString MainWindow::QuitQuestion()
{
    const QString machine = session->MachineName();
    if (session->Running()) {
        return session->Direction() == TransferDirection::Upload ? Text(kQuitDuringUpload).arg(machine)
                                                                 : Text(kQuitDuringDownload).arg(machine);
    }
    // What came from the machine is saved as Stop would; only when that fails is there a question.
    if (session->SavePending() && !session->KeepReceivedProgram())
        return Text(kQuitUnsaved).arg(machine);
    return QString();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!closed) {
        const QString question = quitQuestionOpen ? QString() : QuitQuestion();
        if (quitQuestionOpen || !question.isEmpty()) {
            event->ignore();
            if (!question.isEmpty()) {
                quitQuestionOpen = true;
                AppDialogs().Ask(question, [window = QPointer<MainWindow>(this)](bool quit) {
                    if (!window)
                        return;
                    window->quitQuestionOpen = false;
                    // The transfer then ends as Reset ends it, and the history says it was closed under it.
                    if (quit && !window->closed) {
                        window->FormClose();
                        window->close();
                    }
                });
            }
            return;
        }
    }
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
