// The status display and the message-box rule.

#include "MainWindowFixture.h"

#include "tessel/lang/MessageTable.h"

#include <QLabel>
#include <QProgressBar>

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
    form->sendActive = true;
    emit form->ComPort1.OnTriggerLineError(0);   // nothing pending: nothing to say
    EXPECT_EQ(form->lblStatus->text(), "Download in progress");
    emit form->ComPort1.OnTriggerLineError(LineErrorBit::Framing | LineErrorBit::Overrun);
    EXPECT_EQ(form->lblStatus->text(), "Line error");
    EXPECT_TRUE(form->sendActive);
    form->sendActive = false;
}
