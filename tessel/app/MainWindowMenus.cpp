// The main menu, the machine menus built from the table, and the menu commands.

#include "tessel/app/AboutBox.h"
#include "tessel/app/MachineMenus.h"
#include "tessel/app/MainWindow.h"
#include "tessel/app/MenuColumns.h"
#include "tessel/platform/system/ProgramFiles.h"
#include "tessel/platform/widgets/HelpKey.h"
#include "tessel/platform/widgets/HelpWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace tessel {

namespace {

QMenu* AddMenu(QMenuBar* bar, QWidget* owner, const char* name, const QString& title, int helpContext)
{
    auto* menu = new QMenu(title, owner);
    menu->setObjectName(QString::fromLatin1(name));
    SetHelpContext(menu, helpContext);
    bar->addMenu(menu);
    return menu;
}

QMenu* AddSubmenu(QMenu* parent, const char* name, const QString& title)
{
    // Created as the parent menu's child, so F1 inside it finds the parent's help context.
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(QString::fromLatin1(name));
    parent->addMenu(menu);
    return menu;
}

QAction* AddItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* item = menu->addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace

void MainWindow::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    mnuFile = AddMenu(bar, this, "mnuFile", QStringLiteral("&File"), kHelpContextFile);
    mnuFileReview = AddItem(mnuFile, "mnuFileReview", QStringLiteral("&Review / Restart..."));
    mnuFileReview->setEnabled(false);
    mnuFileExit = AddItem(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));
    connect(mnuFile, &QMenu::aboutToShow, this, &MainWindow::mnuFileClick);
    connect(mnuFileReview, &QAction::triggered, this, &MainWindow::mnuFileReviewClick);
    connect(mnuFileExit, &QAction::triggered, this, &MainWindow::mnuFileExitClick);

    mnuCommunicate = AddMenu(bar, this, "mnuCommunicate", QStringLiteral("&Communicate"), kHelpContextCommunicate);
    mnuCommDownload = AddSubmenu(mnuCommunicate, "mnuCommDownload", QStringLiteral("&Download"));
    mnuCommUpload = AddSubmenu(mnuCommunicate, "mnuCommUpload", QStringLiteral("&Upload"));
    mnuCommTerminal = AddItem(mnuCommunicate, "mnuCommTerminal", QStringLiteral("&Terminal..."));
    connect(mnuCommTerminal, &QAction::triggered, this, &MainWindow::mnuCommTerminalClick);

    mnuConfigure = AddMenu(bar, this, "mnuConfigure", QStringLiteral("C&onfigure"), kHelpContextConfigure);
    mnuConfigEdit = AddSubmenu(mnuConfigure, "mnuConfigEdit", QStringLiteral("&Edit Machine"));
    mnuMachineList = AddItem(mnuConfigure, "mnuMachineList", QStringLiteral("&Machine List..."));
    connect(mnuMachineList, &QAction::triggered, this, &MainWindow::mnuMachineListClick);

    mnuHelp = AddMenu(bar, this, "mnuHelp", QStringLiteral("&Help"), kHelpContextHelp);
    mnuHHelp = AddItem(mnuHelp, "mnuHHelp", QStringLiteral("&Help on Tessel..."));
    mnuHAbout = AddItem(mnuHelp, "mnuHAbout", QStringLiteral("&About Tessel..."));
    connect(mnuHHelp, &QAction::triggered, this, &MainWindow::mnuHHelpClick);
    connect(mnuHAbout, &QAction::triggered, this, &MainWindow::mnuHAboutClick);
}

int MainWindow::BuildEditMachineMenu(int count)
{
    mnuConfigEdit->clear();
    const std::vector<int> records = EditMachineRecords(machineTable, count);
    const int columnBreak = MenuBreakIndex(static_cast<int>(records.size()));
    for (int position = 0; position < static_cast<int>(records.size()); ++position) {
        const int index = records[position];
        QAction* item = AddMachineItem(mnuConfigEdit, MachineMenuCaption(QString(), machineTable.machines[index].name),
                                       index, position == columnBreak);
        connect(item, &QAction::triggered, this, [this, item] { mnuConfigEditMachClick(item); });
    }
    return static_cast<int>(records.size());
}

void MainWindow::BuildTransferMenus()
{
    struct TransferMenu {
        QMenu* menu;
        std::vector<int> records;
        QString prefix;
        void (MainWindow::*handler)(QAction*);
    };
    const TransferMenu menus[] = {
        {mnuCommDownload, DownloadRecords(machineTable), Text(msg::DownloadMenuPrefix), &MainWindow::mnuCommDownloadClick},
        {mnuCommUpload, UploadRecords(machineTable), Text(msg::UploadMenuPrefix), &MainWindow::mnuCommUploadClick},
    };
    for (const TransferMenu& menu : menus) {
        menu.menu->clear();
        const int columnBreak = MenuBreakIndex(static_cast<int>(menu.records.size()));
        for (int position = 0; position < static_cast<int>(menu.records.size()); ++position) {
            const int index = menu.records[position];
            QAction* item = AddMachineItem(menu.menu, MachineMenuCaption(menu.prefix, machineTable.machines[index].name),
                                           index, position == columnBreak);
            const auto handler = menu.handler;
            connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
        }
        EnableSubmenu(menu.menu, !menu.records.empty() && !session->Running());
    }
}

void MainWindow::RebuildMachineMenus()
{
    const int items = BuildEditMachineMenu(machineTable.machineCount);
    if (items > 0)
        EnableSubmenu(mnuConfigEdit, true);
    BuildTransferMenus();
}

void MainWindow::mnuFileClick()
{
    if (session->File().isEmpty())
        mnuFileReview->setEnabled(false);
}

void MainWindow::mnuFileExitClick()
{
    close();
}

void MainWindow::mnuConfigEditMachClick(QAction* item)
{
    // The dialog edits the record at currentMachine; a download or upload chosen before must
    // still go to its own machine afterwards.
    const int chosenForTransfer = machineTable.currentMachine;
    machineTable.currentMachine = item->data().toInt();
    EditMachine(machineTable.currentMachine);
    session->MachineEdited(machineTable.currentMachine, machineTable.machines[machineTable.currentMachine]);
    machineTable.currentMachine = chosenForTransfer;
}

void MainWindow::mnuHHelpClick()
{
    ShowHelp(HelpWindow::kContents);
}

void MainWindow::ShowHelp(int context)
{
    if (helpPath.isEmpty())
        helpPath = ShippedFile(environment.programPath, QStringLiteral(".hlp"), environment.userFolder);
    HelpWindow::Show(helpPath, context, this);
}

void MainWindow::mnuHAboutClick()
{
    AboutBox about(languageLoaded, this);
    about.exec();
}

} // namespace tessel
