#pragma once
// One line lamp on the main window (DSR, RX or TX), drawn as a small round light: green when
// lit, dark green when not, grey when the line cannot say.

#include <QColor>
#include <QWidget>

namespace tessel {

// Unknown: the line cannot tell (a device without modem lines): neither lit nor dark.
enum class LampState { Dark, Lit, Unknown };

class StatusLamp : public QWidget {
    Q_OBJECT
public:
    explicit StatusLamp(QWidget* parent = nullptr);

    bool Lit() const { return state_ == LampState::Lit; }
    LampState State() const { return state_; }
    void SetLit(bool lit) { SetState(lit ? LampState::Lit : LampState::Dark); }
    void SetState(LampState state);

    QColor LitColor = QColor(0, 200, 0);
    QColor NotLitColor = QColor(0, 64, 0);
    QColor UnknownColor = QColor(160, 160, 160);

    QSize sizeHint() const override { return {13, 13}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LampState state_ = LampState::Dark;
};

} // namespace tessel
