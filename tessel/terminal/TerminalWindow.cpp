// The terminal window's handlers: opening and closing the port, typing, receiving, the
// direction markers, the log, and closing with the log shown.

#include "tessel/terminal/TerminalWindow.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/lamps/LampController.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/review/LogViewer.h"
#include "tessel/terminal/TerminalView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

namespace tessel {

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr int kPasteRetryMs = 20;
// A key sends at most two bytes (Enter with "CRLF out").
constexpr int kMostBytesPerKey = 2;

void RunLogViewer(QWidget* parent, bool languageLoaded, const QString& path, const QString& incomplete)
{
    LogViewer viewer(path, languageLoaded, parent);
    viewer.SetIncomplete(incomplete);
    viewer.exec();
}

} // namespace

TerminalWindow::TerminalWindow(TerminalHost hostWindow, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , host(std::move(hostWindow))
{
    setObjectName(QStringLiteral("TerminalWindow"));
    setWindowTitle(QString::fromLatin1(msg::TerminalCaption.english));
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);
    CreateControls();
    // Room in the port's output comes as the line sends: look again shortly.
    pasteTimer.setSingleShot(true);
    pasteTimer.setInterval(kPasteRetryMs);
    connect(&pasteTimer, &QTimer::timeout, this, &TerminalWindow::TypePasted);
    connect(txtTerm, &TerminalView::PasteRequested, this,
            [this] { PasteText(QApplication::clipboard()->text()); });
    showLog = [this](const QString& path, const QString& incomplete) {
        RunLogViewer(this, host.languageLoaded, path, incomplete);
    };
}

TerminalWindow::~TerminalWindow()
{
    // Destroyed without being closed (the program ends): leave nothing open or behind, and
    // show no window on the way out.
    showLog = nullptr;
    if (!closing)
        FormCloseQuery();
}

void TerminalWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!shown) {
        shown = true;
        FormShow();
    }
}

bool TerminalWindow::PortOpen() const
{
    return host.port && host.port->Open();
}

void TerminalWindow::FormShow()
{
    ApplyLanguage();
    direction = Direction::None;
    mnemonics = BuildMnemonicTable();
    callerMachine = host.table->currentMachine;
    terminalEntry = FindTerminalEntry(*host.table);
    if (terminalEntry < 0) {
        ShowSettings(DefaultTerminalSettings());
        return;
    }
    host.table->currentMachine = terminalEntry;
    ShowSettings(SettingsFromEntry(host.table->machines[static_cast<std::size_t>(terminalEntry)]));
}

void TerminalWindow::ShowSettings(const TerminalSettings& s)
{
    cboxPort->setCurrentIndex(s.portIndex);
    cboxSpeed->setCurrentIndex(s.speedIndex);
    cboxDBits->setCurrentIndex(s.dataBitsIndex);
    cboxSBits->setCurrentIndex(s.stopBitsIndex);
    cboxParity->setCurrentIndex(s.parityIndex);
    cboxHandshake->setCurrentIndex(s.handshakeIndex);
}

TerminalSettings TerminalWindow::ShownSettings() const
{
    TerminalSettings s;
    s.portIndex = cboxPort->currentIndex();
    s.speedIndex = cboxSpeed->currentIndex();
    s.dataBitsIndex = cboxDBits->currentIndex();
    s.stopBitsIndex = cboxSBits->currentIndex();
    s.parityIndex = cboxParity->currentIndex();
    s.handshakeIndex = cboxHandshake->currentIndex();
    return s;
}

void TerminalWindow::SetPortControls(bool open)
{
    cmdClosePort->setEnabled(open);
    cmdOpenPort->setEnabled(!open);
    for (QWidget* w : std::initializer_list<QWidget*>{cboxPort, cboxSpeed, cboxDBits, cboxSBits, cboxParity,
                                                      cboxHandshake, cbLogOut})
        w->setEnabled(!open);
}

void TerminalWindow::cmdOpenPortClick()
{
    // Without a terminal entry the settings get one in front of the machines, so they persist.
    MachineTable& table = *host.table;
    bool moved = false;
    if (terminalEntry < 0 && InsertTerminalEntry(table)) {
        terminalEntry = 0;
        ++callerMachine;
        moved = true;
    }
    MachineConfig scratch;   // a full table without a terminal entry: settings for this opening only
    MachineConfig& entry = terminalEntry >= 0 ? table.machines[static_cast<std::size_t>(terminalEntry)] : scratch;
    if (terminalEntry >= 0)
        table.currentMachine = terminalEntry;
    StoreSettings(ShownSettings(), entry);
    if (moved && host.tableChanged)
        host.tableChanged();

    if (!host.openPort(entry))
        return;
    StartLineWatch(entry);

    SetPortControls(true);
    if (terminalEntry >= 0 && host.saveTable) {
        const int count = host.saveTable();
        if (count >= 0)
            table.machineCount = count;
    }
    if (direction != Direction::None)
        direction = Direction::Reopened;
    txtTerm->setFocus();
    txtTerm->SetPasteEnabled(true);
    receiveConnection = connect(host.port, &ComPort::OnTriggerAvail, this, &TerminalWindow::ComPort1TriggerAvail);
    if (host.lamps)
        host.lamps->SetMonitoring(true);
    displayMode = DisplayModeFor(optExp->isChecked(), optStd->isChecked());

    logging = false;
    if (cbLogOut->isChecked()) {
        if (!log.IsOpen() && !logUnavailable)
            logUnavailable = !log.Create();
        if (log.IsOpen()) {
            logging = true;
            WriteOpeningEntry();
        }
    }
}

void TerminalWindow::WriteOpeningEntry()
{
    const TerminalSettings s = ShownSettings();
    LoggedLineSettings line;
    line.port = s.portIndex + 1;
    line.speed = cboxSpeed->currentText().toInt();
    line.dataBits = s.dataBitsIndex + 5;
    line.stopBits = s.stopBitsIndex + 1;
    line.parity = cboxParity->currentText();
    line.handshaking = cboxHandshake->currentText();
    log.Write(OpeningEntry(LogTimeStamp(QDateTime::currentDateTime()), line));
}

void TerminalWindow::cmdClosePortClick()
{
    if (host.lamps)
        host.lamps->AllDark();
    if (logging) {
        log.Write(ClosingEntry(LogTimeStamp(QDateTime::currentDateTime())));
        logging = false;
    }
    disconnect(receiveConnection);
    pasted.clear();
    pasteTimer.stop();
    txtTerm->SetPasteEnabled(false);
    host.port->SetOpen(false);
    if (host.clearStatus)
        host.clearStatus();
    SetPortControls(false);
}

void TerminalWindow::ChangeDirection(Direction to)
{
    if (to == direction)
        return;
    const bool breakFirst = direction != Direction::None;
    if (to == Direction::Out) {
        if (cbEcho->isChecked()) {
            if (breakFirst)
                txtTerm->AppendLineBreak();
            txtTerm->AppendText(outMarker, false);
        }
        if (logging)
            log.Write(MarkerEntry(outMarker));
    } else {
        if (breakFirst)
            txtTerm->AppendLineBreak();
        txtTerm->AppendText(inMarker, true);
        if (logging)
            log.Write(MarkerEntry(inMarker));
    }
    direction = to;
}

bool TerminalWindow::txtTermKeyPress(QChar key)
{
    if (!PortOpen())
        return false;
    if (key.unicode() > 0xFF)
        return true;   // the line carries bytes; a character no byte stands for is not sent
    const auto code = static_cast<unsigned char>(key.unicode());
    ChangeDirection(Direction::Out);
    QString shown;
    if (code == kCarriageReturn && cbCRLFout->isChecked()) {
        host.port->PutChar(kCarriageReturn);
        host.port->PutChar(kLineFeed);
        shown = DisplayForm(kCarriageReturn, displayMode, mnemonics) + DisplayForm(kLineFeed, displayMode, mnemonics);
    } else {
        host.port->PutChar(static_cast<char>(code));
        shown = TypedText(code, displayMode, mnemonics);
    }
    if (cbEcho->isChecked())
        txtTerm->AppendText(shown, false);
    if (logging)
        log.Write(LogText(shown));
    return true;
}

void TerminalWindow::PasteText(const QString& text)
{
    if (!PortOpen())
        return;
    pasted += PastedKeys(text);
    TypePasted();
}

void TerminalWindow::TypePasted()
{
    while (!pasted.isEmpty() && PortOpen() && host.port->OutBuffFree() >= kMostBytesPerKey) {
        txtTermKeyPress(pasted.front());
        pasted.remove(0, 1);
    }
    if (!PortOpen())
        pasted.clear();
    if (!pasted.isEmpty())
        pasteTimer.start();
}

void TerminalWindow::ComPort1TriggerAvail(int count)
{
    if (!PortOpen() || count <= 0)
        return;
    ChangeDirection(Direction::In);
    QByteArray received;
    received.reserve(count);
    char c = 0;
    for (int i = 0; i < count && host.port->GetChar(c); ++i)
        received.append(c);
    const QString shown = ReceivedText(received, displayMode, mnemonics);
    txtTerm->AppendText(shown, true);
    if (logging)
        log.Write(LogText(shown));
    WatchReceived(received);
}

void TerminalWindow::optStdClick()
{
    displayMode = DisplayModeFor(optExp->isChecked(), optStd->isChecked());
    txtTerm->setFocus();
}

void TerminalWindow::cmdClearClick()
{
    txtTerm->ClearText();
    txtTerm->setFocus();
}

void TerminalWindow::cmdCloseClick()
{
    close();
}

void TerminalWindow::FormCloseQuery()
{
    if (closing)
        return;
    closing = true;
    if (cmdClosePort->isEnabled())
        cmdClosePortClick();
    if (!log.Path().isEmpty()) {
        log.Close();
        if (showLog)
            showLog(log.Path(), log.Failure());
        log.Remove();
    }
    // The main window's chosen machine is its own again (the terminal borrowed the index).
    host.table->currentMachine = callerMachine;
}

void TerminalWindow::done(int result)
{
    FormCloseQuery();
    QDialog::done(result);
}

bool TerminalWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtTerm && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc belongs to Close and Tab to moving between the controls.
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        if (TerminalView::IsCopyKey(*key)) {
            txtTerm->CopySelection();
            return true;
        }
        if (TerminalView::IsPasteKey(*key)) {
            PasteText(QApplication::clipboard()->text());
            return true;
        }
        const QString text = key->text();
        if (text.isEmpty() || !PortOpen())
            return false;
        // Keys typed while a paste still goes out follow it.
        if (!pasted.isEmpty()) {
            pasted += text;
            return true;
        }
        for (const QChar ch : text)
            txtTermKeyPress(ch);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tessel
