#pragma once

#include "PlotEditorPage.h"

class QTableWidget;

// The editor's "Units" page: per channel its name (the channel's title), a
// gain, an offset and a unit, so that value = gain × volts + offset. A gain
// of 0, or a gain or offset that is not a finite number, keeps OK from
// applying.
class ChannelUnitsPage : public PlotEditorPage {
    Q_OBJECT
public:
    enum Column { Name, Gain, Offset, Unit, Columns };

    explicit ChannelUnitsPage(QWidget *parent = nullptr);

    QTableWidget *Table() const { return m_table; }

    void ChannelAdded(const PlotSettings::Channel &channel) override;
    void ChannelRemoved(int row) override;
    void TitleChanged(int row, const QString &title) override;
    QString Problem() override;
    void Write(int row, PlotSettings::Channel &channel) const override;

private:
    // The unit of a row as typed; false with the column that does not read as a number.
    bool read(int row, ChannelUnit &unit, int &badColumn) const;

    QTableWidget *m_table = nullptr;
    bool m_renaming = false; // a title set from the channel table, not typed here
};
