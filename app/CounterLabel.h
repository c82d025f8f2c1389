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
    using QLabel::QLabel;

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
