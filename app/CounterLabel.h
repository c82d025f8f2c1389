#pragma once

#include <QLabel>
#include <QStaticText>
#include <array>
#include <optional>

// A label for a number that changes with every packet. It is a QLabel in all
// respects; only its painting of a plain run of digits is its own: each digit
// is laid out once and the number is drawn from those, where QLabel would lay
// out and shape the whole text again on every repaint. Any other text, or any
// setting that changes how QLabel places its text, is painted by QLabel.
class CounterLabel : public QLabel {
public:
    // The label does not take the window's safe area (the screen's notches
    // and bars) into its margins: it sits inside the window, and asking the
    // window for that area on every change of the number costs more than
    // the rest of the change.
    explicit CounterLabel(QWidget *parent = nullptr) : CounterLabel(QString(), parent) {}
    explicit CounterLabel(const QString &text, QWidget *parent = nullptr) : QLabel(text, parent)
    {
        setAttribute(Qt::WA_ContentsMarginsRespectsSafeArea, false);
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool paintDigits();

    struct Digit {
        QStaticText glyphs;
        qreal advance = 0;
    };
    std::array<std::optional<Digit>, 10> m_digits; // laid out in the label's font
};
