// The status display and the message-box rule.

#include "MainWindowFixture.h"

#include "tessel/lang/MessageTable.h"
#include "tessel/platform/widgets/StatusLabel.h"
#include "tessel/protocol/ProtocolCodes.h"
#include "tessel/transfer/PortSetup.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>

#include <vector>

using namespace tessel;

TEST_F(MainWindowTest, StatusLineHoldsTheLatestEventOnly)
{
    auto form = Start();
    form->ShowStatus(msg::WaitingForMachine);
    form->ShowStatus(msg::DownloadInProgress);
    EXPECT_EQ(form->lblStatus->text(), "Download in progress");
    form->ClearStatus();
    EXPECT_TRUE(form->lblStatus->text().isEmpty());
}

TEST_F(MainWindowTest, LanguageTextsServeEveryUseOfTheirNumber)
{
    WriteFile("tessel.lan", "177,Sende\r\n178,Warte auf Maschine\r\n206,\"Datei fehlt: \"\r\n230,\"Start bei Satz: \"\r\n");
    auto form = Start();
    form->ShowStatus(msg::DownloadInProgress);
    EXPECT_EQ(form->lblStatus->text(), "Sende");
    form->ShowStatus(msg::WaitingForMachine);
    EXPECT_EQ(form->lblStatus->text(), "Warte auf Maschine");
    form->ShowStatus(msg::FileSentWaiting); // same number, same text
    EXPECT_EQ(form->lblStatus->text(), "Warte auf Maschine");
    // Composed texts: the numbered part from the table, the rest appended unchanged.
    form->ShowStatus(msg::FileNotFound, "/shop/<part>.nc");
    EXPECT_EQ(form->lblStatus->text(), "Datei fehlt: /shop/<part>.nc");
    form->ShowOperation(msg::DownloadAtBlock, "120");
    EXPECT_EQ(form->lblOperation->text(), "Start bei Satz: 120");
}

TEST_F(MainWindowTest, StartsWithAnEmptyDisplay)
{
    auto form = Start();
    for (QLabel* label : {form->lblOperation, form->lblMachine, form->lblFilename, form->lblStatus,
                          form->panCharsTotal, form->panCharsTransferred, form->panElapsedTime,
                          form->panRemainingTime, form->panCPS})
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    EXPECT_EQ(form->progress->value(), 0);
}

TEST_F(MainWindowTest, OnlyTheFatalConfigurationMessageCarriesTheErrorIcon)
{
    auto form = Start();
    form->ShowMessageBox(msg::ConfigDamaged);
    form->ShowMessageBox(msg::NoUploadedFile);
    form->ShowMessageBox(msg::ConfigReadFailed);
    form->ShowMessageBox(QString("<html>not markup</html>"));
    ASSERT_EQ(dialogs.calls.size(), 4u);
    EXPECT_EQ(dialogs.calls[0].icon, MessageIcon::None);
    EXPECT_EQ(dialogs.calls[1].text, "No current uploaded file");
    EXPECT_EQ(dialogs.calls[1].icon, MessageIcon::None);
    EXPECT_EQ(dialogs.calls[2].icon, MessageIcon::Error);
    EXPECT_EQ(dialogs.calls[3].text, "<html>not markup</html>");
}

TEST_F(MainWindowTest, LineErrorFromThePortIsShownWithoutStoppingTheTransfer)
{
    auto form = Start();
    form->ShowStatus(msg::DownloadInProgress);
    form->session->flags.sendActive = true;
    emit form->session->ComPort1.OnTriggerLineError(0);   // nothing pending: nothing to say
    EXPECT_EQ(form->lblStatus->text(), "Download in progress");
    emit form->session->ComPort1.OnTriggerLineError(LineErrorBit::Framing | LineErrorBit::Overrun);
    EXPECT_EQ(form->lblStatus->text(), "Line error");
    EXPECT_TRUE(form->session->flags.sendActive);
    form->session->flags.sendActive = false;
}

namespace {

// Every numbered text that the status line shows, and the composed ones with the tails they
// get in the shop (a program's path, a device, the longest error texts of the protocols).
std::vector<Message> NumberedStatusTexts()
{
    return {
        msg::Ready, msg::PortOpen, msg::DownloadInProgress, msg::WaitingForMachine, msg::FileSentWaiting,
        msg::UploadInProgress, msg::SenderStopped, msg::DownloadCancelled, msg::UploadCancelled,
        msg::NoFileSpecified, msg::MachineReady, msg::DownloadComplete, msg::MachineCompletion,
        msg::DownloadTimeout, msg::DownloadFatalTimeout, msg::DownloadStopped, msg::UploadComplete,
        msg::UploadTimeout, msg::UploadFatalTimeout, msg::EndOfDataSaved, msg::EndOfDataClosing,
        msg::FileSaved, msg::WaitingForData, msg::HandshakeFailed, msg::PortDoesNotExist,
        msg::UnknownPortError, msg::PortAlreadyInUse, msg::PortInUseByOther, msg::ProtocolError,
        msg::LineError, msg::XoffReceived, msg::Reset,
    };
}

QStringList StatusLineTexts()
{
    const std::vector<Message> numbered = NumberedStatusTexts();
    QStringList texts;
    for (const Message& m : numbered)
        texts << Text(m);
    int longestError = 0;
    for (int code : {-6010, -6002, -6004, 4711, -1006, -6006})
        if (ProtocolCodeText(code).size() > ProtocolCodeText(longestError).size())
            longestError = code;
    texts << Text(msg::DownloadStoppedPrefix) + ProtocolCodeText(longestError)
          << Text(msg::UploadStoppedPrefix) + ProtocolCodeText(longestError)
          << Text(msg::ProtocolError) + "-6014"
          << Text(msg::FileNotFound) + "/home/operator/programs/Cell 2/O1234 PUMP HOUSING OP10.nc";
    PortOpenOutcome denied = OpenFailureOutcome(PortOpenError::AccessDenied, "Permission denied", "/dev/ttyUSB0", "dialout");
    denied.port = PortAndDevice(2, "/dev/ttyUSB0");
    PortOpenOutcome notSerial = OpenFailureOutcome(PortOpenError::NotASerialDevice, QString());
    notSerial.port = PortAndDevice(3, "/home/operator/programs: not a serial device");
    PortOpenOutcome refused = OpenFailureOutcome(PortOpenError::Other, "parity 3, not 0 (none), 1 (odd) or 2 (even)");
    refused.port = PortAndDevice(2, "/dev/ttyUSB0");
    PortOpenOutcome held = InUseOutcome(PortHolder{4194304, "tesseld"});   // the longest process number there is
    held.port = PortAndDevice(2, "/dev/ttyUSB0");
    for (const PortOpenOutcome* o : {&denied, &notSerial, &refused, &held})
        texts << o->StatusText(Text(o->message));
    return texts;
}

// Shows each text and measures it with the label's own font metrics: every line it is drawn
// in fits the label's width, all lines its height, and together they are the whole text.
void ExpectEveryTextWhole(tessel::MainWindow& form, bool defaultType)
{
    auto* status = qobject_cast<StatusLabel*>(form.lblStatus);
    ASSERT_NE(status, nullptr);
    const QSize box = status->contentsRect().size();
    for (const QString& text : StatusLineTexts()) {
        status->setText(text);
        const FittedText fitted = status->Fitted();
        const QFontMetrics metrics(fitted.font);
        EXPECT_TRUE(fitted.whole) << text.toStdString();
        EXPECT_EQ(fitted.lines.join(QString()), text);
        for (const QString& line : fitted.lines)
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), box.width()) << text.toStdString();
        EXPECT_LE(fitted.lines.size() * metrics.lineSpacing(), box.height()) << text.toStdString();
        EXPECT_GE(fitted.font.pointSizeF(), StatusLabel::kSmallestPointSize) << text.toStdString();
        if (defaultType) {
            EXPECT_EQ(fitted.font.pointSizeF(), status->font().pointSizeF()) << text.toStdString();
        }
    }
}

} // namespace

// "Press Stop to save file" is the instruction that saves an upload: no status text may be cut.
TEST_F(MainWindowTest, EveryStatusTextShowsWholeInTheDefaultType)
{
    auto form = Start();
    const QFontMetrics metrics(form->lblStatus->font());
    // The longest of them is wider than the line: it takes a second line, not smaller type.
    ASSERT_GT(metrics.horizontalAdvance(Text(msg::SenderStopped)), form->lblStatus->width());
    ExpectEveryTextWhole(*form, true);
}

TEST_F(MainWindowTest, LanguageFilesLongerTextsShowWholeInSmallerType)
{
    // Translations run longer than the English: here each text half as long again.
    QByteArray lan = "* longer texts\r\n";
    std::vector<Message> translated = NumberedStatusTexts();
    translated.push_back(msg::PortHeldByService);
    for (const Message& m : translated) {
        const QByteArray english = m.english;
        lan += QByteArray::number(m.number) + ",\"" + english + " " + english.left(english.size() / 2) + "\"\r\n";
    }
    WriteFile("tessel.lan", lan);
    auto form = Start();
    ASSERT_TRUE(form->languageLoaded);
    ExpectEveryTextWhole(*form, false);
}
