/*
 * Builds the about dialog, a fixed-size tool window with a drawn background, an emblem, four
 * message lines and a build line, centred on the primary screen. Each label starts with its
 * English text; only when languageLoaded does ReplaceCaption swap in the loaded texts, by message
 * number, for the window caption and the four lines. The dialog installs itself as event filter on
 * every child, so a mouse press on any part, like any key press, accepts and closes it.
 */
#include "tessel/app/AboutBox.h"

#include "tessel/app/AboutPictures.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/widgets/ControlText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace tessel {

namespace {

QLabel* MakeLine(QWidget* parent, const char* name, const Message& text, const QRect& place)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so markup characters in a language file's text are shown literally.
    label->setTextFormat(Qt::PlainText);
    // The English text comes first; the constructor may replace it with a loaded text afterwards.
    label->setText(QString::fromUtf8(text.english));
    label->setGeometry(place);
    // White on the dark drawn background.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

AboutBox::AboutBox(bool languageLoaded, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Tessel"));
    setFixedSize(kClientWidth, kClientHeight);

    picBackground = new TapePicture(this);
    picBackground->setObjectName(QStringLiteral("picBackground"));
    picBackground->setGeometry(0, 0, kClientWidth, kClientHeight);

    picEmblem = new SpindlePicture(this);
    picEmblem->setObjectName(QStringLiteral("picEmblem"));
    picEmblem->setGeometry(kClientWidth - 74, 10, 64, 64);

    lblLine1 = MakeLine(this, "lblLine1", msg::AboutLine1, {14, 12, 290, 22});
    QFont title = lblLine1->font();
    // One and a half times the label's own size, for example 8 points becomes 12.
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    lblLine1->setFont(title);
    lblLine2 = MakeLine(this, "lblLine2", msg::AboutLine2, {14, 40, 290, 18});
    lblLine3 = MakeLine(this, "lblLine3", msg::AboutLine3, {14, 58, 290, 18});
    lblLine4 = MakeLine(this, "lblLine4", msg::AboutLine4, {14, 76, 290, 18});
    // The build line is never passed to ReplaceCaption, so it stays in English whatever language
    // is loaded.
    lblBuild = MakeLine(this, "lblBuild", Message{0, "Tessel II Build 12"}, {10, kClientHeight - 24, 200, 18});

    if (languageLoaded) {
        ReplaceCaption(this, msg::AboutCaption.number);
        ReplaceCaption(lblLine1, msg::AboutLine1.number);
        ReplaceCaption(lblLine2, msg::AboutLine2.number);
        ReplaceCaption(lblLine3, msg::AboutLine3.number);
        ReplaceCaption(lblLine4, msg::AboutLine4.number);
    }

    // The children cover the whole client area, so the dialog watches each one for mouse presses.
    for (QWidget* part : {picBackground, picEmblem, static_cast<QWidget*>(lblBuild),
                          static_cast<QWidget*>(lblLine1), static_cast<QWidget*>(lblLine2),
                          static_cast<QWidget*>(lblLine3), static_cast<QWidget*>(lblLine4)})
        part->installEventFilter(this);

    // With no primary screen the dialog keeps the place Qt gives it. Otherwise the rect's centre
    // meets the available area's centre: an area centred at (960, 520) and a centre of (195, 123)
    // put the top-left at (765, 397).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AboutBox::keyPressEvent(QKeyEvent*)
{
    // Every key, Escape included, accepts rather than rejects.
    accept();
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        accept();
        // Returning true consumes the press, so the child never handles it.
        return true;
    }
    // Every other event takes QDialog's default filtering.
    return QDialog::eventFilter(watched, event);
}

} // namespace tessel
