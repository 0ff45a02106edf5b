#include "tessel/platform/widgets/FolderPicker.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/widgets/ControlText.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tessel {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kIndentSpaces = 2;

QString Clean(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// "/", "/home", "/home/op" for "/home/op".
QStringList FoldersFromRoot(const QString& folder)
{
    QStringList folders;
    QDir dir(folder);
    folders.prepend(dir.absolutePath());
    while (dir.cdUp())
        folders.prepend(dir.absolutePath());
    return folders;
}

} // namespace

FolderPicker::FolderPicker(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("DirBrowse"));
    setWindowTitle(QStringLiteral("Browse"));

    comboDrives = new QComboBox(this);
    comboDrives->setObjectName(QStringLiteral("comboDrives"));
    comboDrives->addItem(QStringLiteral("/"), QStringLiteral("/"));
    const QString home = QDir::homePath();
    if (home != QStringLiteral("/"))
        comboDrives->addItem(home, home);

    listDir = new QListWidget(this);
    listDir->setObjectName(QStringLiteral("listDir"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter opens a folder in the list; it must not also close the picker.
    for (QPushButton* button : {cmdOK, cmdCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(comboDrives);
    layout->addWidget(listDir, 1);
    layout->addLayout(buttons);
    setFixedSize(kClientWidth, kClientHeight);

    connect(cmdOK, &QPushButton::clicked, this, &FolderPicker::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &FolderPicker::cmdCancelClick);
    connect(listDir, &QListWidget::itemActivated, this, &FolderPicker::listDirActivated);
    connect(comboDrives, &QComboBox::activated, this, &FolderPicker::comboDrivesChange);

    // The list starts where the program runs, as a folder list of the platform does.
    if (!OpenFolder(QDir::currentPath()))
        OpenFolder(QStringLiteral("/"));
}

void FolderPicker::SetCaptions(const QString& caption, const QString& okCaption, const QString& cancelCaption)
{
    if (!caption.isEmpty())
        setWindowTitle(caption);
    if (!okCaption.isEmpty())
        cmdOK->setText(okCaption);
    if (!cancelCaption.isEmpty())
        cmdCancel->setText(cancelCaption);
}

bool FolderPicker::OpenFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    currentFolder = Clean(folder);
    FillList();
    return true;
}

void FolderPicker::FillList()
{
    listDir->clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QStringList path = FoldersFromRoot(currentFolder);
    int depth = 0;
    QListWidgetItem* current = nullptr;
    for (const QString& folder : path) {
        const QString name = depth == 0 ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(openIcon, QString(depth * kIndentSpaces, QLatin1Char(' ')) + name, listDir);
        item->setData(kPathRole, folder);
        current = item;
        ++depth;
    }
    const QDir dir(currentFolder);
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        auto* item = new QListWidgetItem(closedIcon, QString(depth * kIndentSpaces, QLatin1Char(' ')) + name, listDir);
        item->setData(kPathRole, dir.filePath(name));
    }
    listDir->setCurrentItem(current);
}

void FolderPicker::listDirActivated(QListWidgetItem* item)
{
    if (item)
        OpenFolder(item->data(kPathRole).toString());
}

void FolderPicker::comboDrivesChange(int index)
{
    OpenFolder(comboDrives->itemData(index).toString());
}

void FolderPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void FolderPicker::FormShow()
{
    ReplaceCaption(cmdCancel, msg::Cancel.number);
    ReplaceCaption(cmdOK, msg::Ok.number);
    ReplaceCaption(this, msg::Browse.number);
}

void FolderPicker::cmdOKClick()
{
    chosenFolder = currentFolder;
    accept();
}

void FolderPicker::cmdCancelClick()
{
    reject();
}

} // namespace tessel
