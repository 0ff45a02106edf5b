#pragma once
// The about box: a drawn picture with the build line and four lines of text. Any key, or a
// click anywhere on it, closes it.

#include <QDialog>

class QLabel;

namespace tessel {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 391;
    static constexpr int kClientHeight = 247;

    explicit AboutBox(bool languageLoaded, QWidget* parent = nullptr);

    QWidget* picBackground = nullptr;
    QWidget* picEmblem = nullptr;
    QLabel* lblBuild = nullptr;
    QLabel* lblLine1 = nullptr;
    QLabel* lblLine2 = nullptr;
    QLabel* lblLine3 = nullptr;
    QLabel* lblLine4 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tessel
