// The window's controls and places, the layout switch, the minimised bit and shutdown.

#include "MainWindowFixture.h"

#include "tessel/app/WindowPlacement.h"
#include "tessel/platform/system/SettingsStore.h"

#include <QFile>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <vector>

using namespace tessel;

namespace {

// A missing State key reads as -1, so it is not mistaken for a stored 0.
int StoredState(const QString& ini)
{
    return QSettings(ini, QSettings::IniFormat).value("State", -1).toInt();
}

} // namespace

TEST_F(MainWindowTest, ControlsCaptionsAndPlacesAsDesigned)
{
    auto form = Start();
    EXPECT_EQ(form->windowTitle(), "Tessel II");
    EXPECT_EQ(form->background->size(), QSize(616, 154));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize()); // not resizable
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);

    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 525, 154));
    const std::pair<QPushButton*, QString> buttons[] = {
        {form->cmdGo, "Co&nnect"}, {form->cmdReset, "Reset"}, {form->cmdStop, "Stop"}};
    // The three buttons stand 43 pixels apart from the top, each 90 by 28 at x 527.
    const int tops[] = {0, 43, 86};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i].first->geometry(), QRect(527, tops[i], 90, 28)) << i;
        EXPECT_EQ(buttons[i].first->text(), buttons[i].second);
    }
    // Connect starts disabled while Reset is usable.
    EXPECT_FALSE(form->cmdGo->isEnabled());
    EXPECT_TRUE(form->cmdReset->isEnabled());

    const std::pair<const char*, const char*> captions[] = {
        {"lblOperationWord", "Operation:"}, {"lblMachineWord", "Machine:"},
        {"lblFilenameWord", "Filename:"}, {"lblStatusWord", "Status:"},
        {"lblCharsTotal", "Characters:"}, {"lblCharsTransferred", "Transferred:"},
        {"lblElapsedTime", "Time Elapsed:"}, {"lblRemainingTime", "Time Remaining:"},
        {"lblCPS", "Characters / Second:"}, {"lblDSR", "DSR"}, {"lblRX", "RX"}, {"lblTX", "TX"},
        {"lblOperation", ""}, {"lblMachine", ""}, {"lblFilename", ""}, {"lblStatus", ""},
        {"panCharsTotal", ""}, {"panCharsTransferred", ""}, {"panElapsedTime", ""},
        {"panRemainingTime", ""}, {"panCPS", ""},
    };
    for (const auto& [name, text] : captions) {
        auto* label = form->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
        // Plain text makes each label show its characters as they are, never as rich text.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    }
    EXPECT_TRUE(form->lblMachine->font().bold());
    EXPECT_TRUE(form->lblFilename->font().bold());
    EXPECT_FALSE(form->lblStatus->font().bold());
    for (const char* name : {"Panel2", "panelLights", "light1", "light2", "light3"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
    // Lamps unlit; the controller drives DSR, RX and TX from the port once switched on.
    for (StatusLamp* lamp : {form->light1, form->light2, form->light3})
        EXPECT_FALSE(lamp->Lit());
    ASSERT_NE(form->lightControl, nullptr);
    // The lamp controller is wired to the three lamps in DSR, RX, TX order but does not watch a
    // port yet.
    EXPECT_EQ(form->lightControl->DSRLight, form->light1);
    EXPECT_EQ(form->lightControl->RXDLight, form->light2);
    EXPECT_EQ(form->lightControl->TXDLight, form->light3);
    EXPECT_FALSE(form->lightControl->Monitoring());
    EXPECT_EQ(form->progress->minimum(), 0);
    EXPECT_EQ(form->progress->maximum(), 100);
    EXPECT_EQ(form->progress->value(), 0);

    // Only Timer1 runs at start; Timer2 and Timer3 wait with their intervals already set.
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_FALSE(form->Timer2->isActive());
    EXPECT_EQ(form->Timer2->interval(), 250);
    EXPECT_FALSE(form->Timer3->isActive());
    EXPECT_EQ(form->Timer3->interval(), 1000);
}

// Each figure's title stands on its box's line, left of it with room between, and shows
// whole; no two of them overlap, and all stay inside the panel. Also with a language file's
// longer titles.
TEST_F(MainWindowTest, FigureTitlesStandBesideTheirBoxes)
{
    // Runs once with the built-in titles and once with a language file; the earlier pass's
    // tessel.lan is removed first.
    for (const bool translated : {false, true}) {
        SCOPED_TRACE(translated ? "translated" : "English");
        QFile::remove(Path("tessel.lan"));
        if (translated) {
            WriteFile("tessel.lan", "25,Zeichen gesamt:\r\n26,Vergangene Zeit:\r\n27,\xc3\x9c" "bertragen:\r\n"
                                    "28,Verbleibende Zeit:\r\n29,Zeichen pro Sekunde:\r\n");
        }
        auto form = Start();
        const std::pair<QLabel*, QLabel*> pairs[] = {
            {form->lblCharsTotal, form->panCharsTotal}, {form->lblCharsTransferred, form->panCharsTransferred},
            {form->lblElapsedTime, form->panElapsedTime}, {form->lblRemainingTime, form->panRemainingTime},
            {form->lblCPS, form->panCPS},
        };
        const QRect inside = form->Panel2->contentsRect();
        std::vector<QRect> taken;
        for (const auto& [title, box] : pairs) {
            const std::string name = title->objectName().toStdString();
            EXPECT_EQ(title->y(), box->y()) << name;
            // At least 2 pixels lie between a title's right edge and its box.
            EXPECT_GE(box->x() - (title->x() + title->width()), 2) << name;
            // The title's text width fits inside its contents, so nothing is clipped, also with
            // the longer translated titles.
            EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(title->text()), title->contentsRect().width())
                << name << ": " << title->text().toStdString();
            EXPECT_TRUE(inside.contains(title->geometry())) << name;
            EXPECT_TRUE(inside.contains(box->geometry())) << name;
            // Each new title and box is compared with every rectangle placed before it.
            for (const QRect& other : taken) {
                EXPECT_FALSE(other.intersects(title->geometry())) << name;
                EXPECT_FALSE(other.intersects(box->geometry())) << name;
            }
            taken.push_back(title->geometry());
            taken.push_back(box->geometry());
            // A box holds the longest time the window shows.
            box->setText("00:00:00");
            EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->text()), box->contentsRect().width()) << name;
        }
    }
}

TEST_F(MainWindowTest, DoubleClickOnTheBackgroundSwitchesTheLayout)
{
    auto form = Start();
    // x 570 lies right of Panel1, which is 525 wide, and y 140 lies below Stop, which ends at 86 +
    // 28 = 114.
    const QPoint background(570, 140); // below the buttons, beside Panel1
    QTest::mouseDClick(form->background, Qt::LeftButton, {}, background);
    EXPECT_TRUE(form->Panel1AlignedRight());
    // 616 - 525 = 91: Panel1 moves to the right edge and the buttons go to x 0.
    EXPECT_EQ(form->Panel1->x(), 616 - 525);
    EXPECT_EQ(form->cmdGo->x(), 0);
    EXPECT_EQ(form->cmdStop->geometry(), QRect(0, 86, 90, 28));
    EXPECT_EQ(form->layoutFlags & kLayoutButtonsLeft, kLayoutButtonsLeft);

    QTest::mouseDClick(form->background, Qt::LeftButton, {}, QPoint(20, 140));
    EXPECT_FALSE(form->Panel1AlignedRight());
    EXPECT_EQ(form->Panel1->x(), 0);
    // After switching back, Connect stands at 526.
    EXPECT_EQ(form->cmdGo->x(), 526); // one pixel left of the designed place
    EXPECT_EQ(form->layoutFlags & kLayoutButtonsLeft, 0u);
}

TEST_F(MainWindowTest, DoubleClickOnThePanelIsNotABackgroundClick)
{
    auto form = Start();
    // Double clicks on Panel1 and on a label inside it do not reach the background's layout
    // switch.
    QTest::mouseDClick(form->Panel1, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseDClick(form->lblStatus, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(form->Panel1AlignedRight());
    EXPECT_EQ(form->cmdGo->x(), 527);
}

TEST_F(MainWindowTest, LayoutAndPlaceSurviveARestart)
{
    // Left and Top are the client area's corner, inside the frame.
    QPoint client;
    {
        auto form = Start();
        form->move(140, 90);
        // geometry() gives the client area's corner, while move() and pos() use the frame's
        // corner.
        client = form->geometry().topLeft();
        form->FormDblClick();
        // FormClose returns 0 when the placement was saved.
        EXPECT_EQ(form->FormClose(), 0);
    }
    QSettings stored(SettingsFile(), QSettings::IniFormat);
    // State 1 is the buttons-left layout set by the double click.
    EXPECT_EQ(stored.value("State").toInt(), 1);
    EXPECT_EQ(stored.value("Left").toInt(), client.x());
    EXPECT_EQ(stored.value("Top").toInt(), client.y());

    auto form = Start();
    EXPECT_TRUE(form->Panel1AlignedRight());
    EXPECT_EQ(form->cmdGo->x(), 0);
    EXPECT_EQ(form->layoutFlags, kLayoutButtonsLeft);
    EXPECT_EQ(form->geometry().topLeft(), client);
    // The frame comes back to the place it was moved to.
    EXPECT_EQ(form->pos(), QPoint(140, 90));
}

TEST_F(MainWindowTest, ClosingWhileMinimisedOpensMinimisedNextTime)
{
    {
        auto form = Start();
        form->showMinimized();
        // Minimising sets the bit at once, before any close.
        EXPECT_EQ(form->layoutFlags & kLayoutMinimised, kLayoutMinimised);
        form->FormClose();
    }
    // The stored State is exactly the minimised bit, with no layout bit.
    EXPECT_EQ(StoredState(SettingsFile()), static_cast<int>(kLayoutMinimised));
    auto form = Start();
    EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
    // Back on the screen: the next repaint clears the bit.
    form->showNormal();
    // FormPaint is called directly to stand for the repaint after the window is shown again.
    form->FormPaint();
    EXPECT_EQ(form->layoutFlags & kLayoutMinimised, 0u);
}

TEST_F(MainWindowTest, CloseDeletesThePreparedFileAndStopsTheTimers)
{
    auto form = Start();
    WriteFile("tsl0001.tmp", "prepared");
    // A prepared file and pending trigger and delay flags stand for a transfer under way when the
    // window closes.
    form->session->preparedPath = Path("tsl0001.tmp");
    form->session->flags.awaitingTrigger = true;
    form->session->flags.delayPending = true;
    form->Timer2->start();
    form->close(); // File > Exit does the same
    EXPECT_FALSE(QFile::exists(Path("tsl0001.tmp")));
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->Timer2->isActive());
    EXPECT_FALSE(form->session->flags.awaitingTrigger);
    EXPECT_FALSE(form->session->flags.delayPending);
    EXPECT_EQ(form->ExitCode(), 0);
    // State 0: the default layout and not minimised.
    EXPECT_EQ(StoredState(SettingsFile()), 0);
    // The configuration is not written at exit.
    EXPECT_FALSE(QFile::exists(Path("tessel.tesselcfg.bak")));
}

TEST_F(MainWindowTest, ExitCodeIsFourWhenThePlacementCannotBeSaved)
{
    auto form = Start();
    // A plain file named blocker makes blocker/settings.ini impossible to create, since a file
    // cannot hold a folder.
    WriteFile("blocker", "");
    SettingsStore::UseFileForTesting(Path("blocker/settings.ini"));
    // FormClose returns the exit code it records: kExitSettingsNotSaved, which is 4.
    EXPECT_EQ(form->FormClose(), kExitSettingsNotSaved);
    EXPECT_EQ(form->ExitCode(), 4);
}

TEST_F(MainWindowTest, ExitMenuClosesTheWindow)
{
    auto form = Start();
    form->mnuFileExit->trigger();
    EXPECT_FALSE(form->isVisible());
    // The exit command also saves the placement file.
    EXPECT_TRUE(QFile::exists(SettingsFile()));
}

TEST_F(MainWindowTest, APlaceSavedOffEveryScreenOpensOnTheScreen)
{
    QSettings stored(SettingsFile(), QSettings::IniFormat);
    // Coordinates far outside any screen; the window must still open inside the primary screen's
    // available area.
    stored.setValue("Left", 20000);
    stored.setValue("Top", -20000);
    stored.setValue("State", 0);
    stored.sync();
    auto form = Start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(form->geometry())) << form->geometry().x() << "," << form->geometry().y();
}
