/*
 * Paints a combo box in Qt's own two steps, frame then label, but hands the label a text elided in
 * the middle to the width of the edit field.
 */
#include "PortComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

QString PortComboBox::ShownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, field.width());
}

void PortComboBox::paintEvent(QPaintEvent *)
{
    // QComboBox's own painting, with the shortened text.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only this copy of the option is changed; the item keeps its whole text.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
