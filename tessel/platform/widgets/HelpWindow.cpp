#include "tessel/platform/widgets/HelpWindow.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {
QPointer<HelpWindow>& Open()
{
    static QPointer<HelpWindow> window;
    return window;
}

// Help files are a few kilobytes; anything far larger is not ours.
constexpr qint64 kMaxHelpFileSize = 4 * 1024 * 1024;
// Lines of help text the window shows at once when the screen has room.
constexpr int kReadableLines = 32;
// Share of the screen the window may take at most.
constexpr double kMaxScreenShare = 0.95;
} // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tessel Help"));
    topicList = new QListWidget(this);
    topicList->setObjectName(QStringLiteral("topicList"));
    topicText = new QPlainTextEdit(this);
    topicText->setObjectName(QStringLiteral("topicText"));
    topicText->setReadOnly(true);
    // The help lines up its columns with spaces.
    topicText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(topicList);
    layout->addWidget(topicText, 1);
    connect(topicList, &QListWidget::currentRowChanged, this, &HelpWindow::ShowRow);
}

HelpWindow* HelpWindow::Show(const QString& helpFile, int context, const QWidget* over)
{
    QPointer<HelpWindow>& window = Open();
    const bool opening = !window;
    if (opening)
        window = new HelpWindow();
    if (window->loadedFile != helpFile || window->topics.empty())
        window->Load(helpFile);
    if (opening)
        window->Place(over);
    window->StandBy(QApplication::activeModalWidget());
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

void HelpWindow::StandBy(const QWidget* modal)
{
    // A modal dialog blocks every window but its own. Help asked for from it stands as one of
    // its windows, above it and taking clicks while it is open; it stays when the dialog goes.
    winId();
    const QWidget* owner = modal && modal != this ? modal->window() : nullptr;
    windowHandle()->setTransientParent(owner ? owner->windowHandle() : nullptr);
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

void HelpWindow::Place(const QWidget* over)
{
    const QFontMetrics text(topicText->font());
    const QFontMetrics titles(topicList->font());
    int widestLine = 0;
    int widestTitle = 0;
    for (const HelpTopic& topic : topics) {
        widestTitle = std::max(widestTitle, titles.horizontalAdvance(topic.title));
        for (const QString& line : topic.text.split(QLatin1Char('\n')))
            widestLine = std::max(widestLine, text.horizontalAdvance(line));
    }
    const int scrollBar = topicText->verticalScrollBar()->sizeHint().width();
    topicList->setFixedWidth(widestTitle + 2 * topicList->frameWidth() + titles.averageCharWidth() * 2 + scrollBar);
    // The text's own margins, frame, scroll bar and the cursor beside the widest line.
    const int margins = 2 * int(std::ceil(topicText->document()->documentMargin())) + 2 * topicText->frameWidth();
    topicText->setMinimumSize(widestLine + margins + scrollBar + text.averageCharWidth(),
                              kReadableLines * text.lineSpacing() + margins);
    QSize wanted = sizeHint();
    topicText->setMinimumSize(0, 0);

    const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), wanted);
    wanted = wanted.boundedTo(QSize(int(area.width() * kMaxScreenShare), int(area.height() * kMaxScreenShare)));
    resize(wanted);
    if (!over)
        return;
    QRect placed(QPoint(0, 0), wanted);
    placed.moveCenter(over->frameGeometry().center());
    placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() - wanted.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() - wanted.height())));
    move(placed.topLeft());
}

void HelpWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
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
