// The terminal's line diagnosis: a line under the view that says which line format the
// characters received look like, when it is not the one the port was opened with.

#include "tessel/terminal/TerminalWindow.h"

#include "tessel/platform/serial/ComPort.h"
#include "tessel/terminal/TerminalView.h"

#include <QLabel>

namespace tessel {

namespace {

constexpr int kDiagnosisHeight = 34;   // two lines of the sentence

} // namespace

void TerminalWindow::CreateDiagnosisLine()
{
    lblDiagnosis = new QLabel(this);
    lblDiagnosis->setObjectName(QStringLiteral("lblDiagnosis"));
    lblDiagnosis->setTextFormat(Qt::PlainText);
    lblDiagnosis->setWordWrap(true);
    lblDiagnosis->setAutoFillBackground(true);
    QPalette palette = lblDiagnosis->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF2, 0xB3));
    palette.setColor(QPalette::WindowText, Qt::black);
    lblDiagnosis->setPalette(palette);
    lblDiagnosis->setGeometry(0, kViewHeight - kDiagnosisHeight, kClientWidth, kDiagnosisHeight);
    lblDiagnosis->hide();
}

void TerminalWindow::StartLineWatch(const MachineConfig& opened)
{
    lineWatch.Start({opened.dataBits, opened.Parity(), opened.stopBits});
    ShowDiagnosis(QString());
}

void TerminalWindow::WatchReceived(const QByteArray& received)
{
    if (lineWatch.Take(received, host.port->LineErrorsSinceOpen()))
        ShowDiagnosis(lineWatch.Text());
}

void TerminalWindow::ShowDiagnosis(const QString& text)
{
    lblDiagnosis->setText(text);
    lblDiagnosis->setVisible(!text.isEmpty());
    // The view gives up the room the line takes.
    txtTerm->setGeometry(0, 0, kClientWidth, text.isEmpty() ? kViewHeight : kViewHeight - kDiagnosisHeight);
}

} // namespace tessel
