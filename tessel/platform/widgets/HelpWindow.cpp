#include "tessel/platform/widgets/HelpWindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>

namespace tessel {

namespace {
QPointer<HelpWindow>& Open()
{
    static QPointer<HelpWindow> window;
    return window;
}

// Help files are a few kilobytes; anything far larger is not ours.
constexpr qint64 kMaxHelpFileSize = 4 * 1024 * 1024;
} // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tessel Help"));
    topicList = new QListWidget(this);
    topicList->setObjectName(QStringLiteral("topicList"));
    topicList->setMaximumWidth(200);
    topicText = new QPlainTextEdit(this);
    topicText->setObjectName(QStringLiteral("topicText"));
    topicText->setReadOnly(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(topicList);
    layout->addWidget(topicText, 1);
    resize(640, 400);
    connect(topicList, &QListWidget::currentRowChanged, this, &HelpWindow::ShowRow);
}

HelpWindow* HelpWindow::Show(const QString& helpFile, int context)
{
    QPointer<HelpWindow>& window = Open();
    if (!window)
        window = new HelpWindow();
    if (window->loadedFile != helpFile || window->topics.empty())
        window->Load(helpFile);
    window->ShowContext(context);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

HelpWindow* HelpWindow::Current()
{
    return Open();
}

void HelpWindow::Load(const QString& helpFile)
{
    loadedFile = helpFile;
    topics.clear();
    QFile file(helpFile);
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxHelpFileSize)
        topics = ParseHelpFile(file.readAll());
    if (topics.empty()) {
        topics.push_back(HelpTopic{kContents, QStringLiteral("Help not available"),
                                   QStringLiteral("The help file %1 could not be read.").arg(helpFile)});
    }
    const QSignalBlocker block(topicList);
    topicList->clear();
    for (const HelpTopic& topic : topics)
        topicList->addItem(topic.title);
}

void HelpWindow::ShowContext(int context)
{
    int row = 0;
    for (int i = 0; i < static_cast<int>(topics.size()); ++i) {
        if (topics[i].context == context) {
            row = i;
            break;
        }
        if (topics[i].context == kContents)
            row = i;
    }
    topicList->setCurrentRow(row);
    ShowRow(row);
}

void HelpWindow::ShowRow(int row)
{
    if (row < 0 || row >= static_cast<int>(topics.size()))
        return;
    currentContext = topics[row].context;
    topicText->setPlainText(topics[row].text);
}

QString HelpWindow::CurrentTitle() const
{
    const HelpTopic* topic = FindHelpTopic(topics, currentContext);
    return topic ? topic->title : QString();
}

QString HelpWindow::CurrentText() const
{
    return topicText->toPlainText();
}

} // namespace tessel
