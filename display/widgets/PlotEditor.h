#pragma once

#include "PlotSettings.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QTableWidget;

// The plot's own editor: channel titles and colours, adding and removing
// channels (unless the settings leave them out), and the ranges and tracking
// of both axes. It hands back plain settings; the plot applies them.
class PlotEditor : public QDialog {
    Q_OBJECT
public:
    explicit PlotEditor(const PlotSettings &settings, QWidget *parent = nullptr);

    PlotSettings Settings() const;

    QTableWidget *ChannelTable() const { return m_table; }
    void AddChannel();
    void RemoveSelectedChannel();

private:
    struct AxisControls {
        QDoubleSpinBox *min = nullptr;
        QDoubleSpinBox *span = nullptr;
        QCheckBox *tracking = nullptr;
    };
    void addRow(const PlotSettings::Channel &c);
    void pickColor(int row);
    QWidget *axisBox(const QString &title, const PlotSettings::Axis &axis, AxisControls &controls);

    QTableWidget *m_table = nullptr;
    PlotSettings m_start;
    std::vector<PlotSettings::Channel> m_rows; // per row as it came; source -1 if added
    AxisControls m_x, m_y;
    QCheckBox *m_timeAxis = nullptr; // in the X axis's box
    bool m_withChannels = true;
};
