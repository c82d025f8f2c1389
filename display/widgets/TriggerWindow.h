#pragma once

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class TiPlot;

// A chart's trigger as a tool window: on or off, source channel, level,
// slope, mode, position, hysteresis and holdoff, and what the trigger does
// now. Every change applies at once; the level and hysteresis are in the
// source channel's unit.
class TriggerWindow : public QWidget {
    Q_OBJECT
public:
    explicit TriggerWindow(TiPlot *plot, QWidget *parent = nullptr);

    // Shows the chart's trigger as it is now.
    void Refresh();
    QString StateText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void apply();

    TiPlot *m_plot;
    QCheckBox *m_on = nullptr;
    QComboBox *m_source = nullptr;
    QDoubleSpinBox *m_level = nullptr;
    QComboBox *m_slope = nullptr;
    QComboBox *m_mode = nullptr;
    QSpinBox *m_position = nullptr;
    QDoubleSpinBox *m_hysteresis = nullptr;
    QDoubleSpinBox *m_holdoff = nullptr;
    QLabel *m_state = nullptr;
    QTimer m_timer;
    bool m_refreshing = false;
};
