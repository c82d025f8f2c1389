#pragma once

#include <QComboBox>

// The setup dialog's Port list. A device path longer than the field is shown
// with its middle left out, so that its end, the device's own name, stays
// readable; the drop-down and the tooltip show it whole.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    // The current text as the field shows it.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
