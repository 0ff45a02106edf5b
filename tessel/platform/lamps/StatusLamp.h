#pragma once
// One line lamp on the main window (DSR, RX or TX), drawn as a small round light.

#include <QColor>
#include <QWidget>

namespace tessel {

class StatusLamp : public QWidget {
    Q_OBJECT
public:
    explicit StatusLamp(QWidget* parent = nullptr);

    bool Lit() const { return lit_; }
    void SetLit(bool lit);

    QColor LitColor = QColor(0, 200, 0);
    QColor NotLitColor = QColor(0, 64, 0);

    QSize sizeHint() const override { return {13, 13}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};

} // namespace tessel
