#pragma once

#include "LinkFigures.h"
#include "SpectrumWorker.h"

#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

class PlotModel;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class ReadoutText;
class QSpinBox;
class SpectrumView;

// A tool window with the spectra of the latest points of a chart's channels.
// Five times a second, and only while no transform is running, it
// copies the latest run of each ticked channel and hands it to the worker;
// a result made for other settings than the current ones is dropped.
class SpectrumWindow : public QWidget {
    Q_OBJECT
public:
    explicit SpectrumWindow(PlotModel &model, QWidget *parent = nullptr);

    // The measured packet rate sets the frequency axis while "Measured" is set.
    void SetLinkFigures(std::function<LinkFigures()> figures);

    void SetPoints(int n);       // a power of two, 1,024 .. 1,048,576
    void SetScale(SpectrumScale scale);
    void SetAveraging(int spectra);
    void SetTypedRate(double hz); // used without a measured rate
    // Only channels whose box is set (all without it) are listed. When the
    // window is first shown, and when the ticked channels leave the list,
    // the first channel listed is ticked.
    void SetChannelBoxes(std::function<bool(int k)> set);
    void SetChannelTicked(int k, bool ticked);
    // The channels listed, and of them those ticked.
    std::vector<int> ListedChannels() const;
    std::vector<int> TickedChannels() const;
    double Rate() const;          // Hz, of the frequency axis

    SpectrumView *View() const { return m_view; }
    QString Readout() const;
    SpectrumWorker &Worker() { return m_worker; }

    // Starts a computation now if none is running.
    bool Update();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void settingsChanged();
    void syncChannelBoxes();
    void tickFirstListed();
    void received(const std::shared_ptr<const SpectrumResult> &result);
    void showResult();

    PlotModel &m_model;
    std::function<LinkFigures()> m_figures;
    SpectrumWorker m_worker;
    QTimer m_timer;
    quint64 m_generation = 1;
    int m_points = 16384;
    SpectrumScale m_scale = SpectrumScale::Amplitude;
    int m_averaging = 1;
    double m_measuredRate = 0; // the last rate the link measured, 0 if none yet
    std::deque<std::shared_ptr<const SpectrumResult>> m_history; // newest last
    std::vector<Spectrum> m_average;

    QComboBox *m_pointsBox = nullptr;
    QComboBox *m_scaleBox = nullptr;
    QSpinBox *m_averageBox = nullptr;
    QDoubleSpinBox *m_rateBox = nullptr;
    QCheckBox *m_measuredBox = nullptr;
    QWidget *m_channelRow = nullptr;
    std::vector<QCheckBox *> m_channelBoxes; // one per channel; hidden while not listed
    std::vector<bool> m_listed;
    std::function<bool(int)> m_boxSet;
    bool m_shownOnce = false;
    SpectrumView *m_view = nullptr;
    ReadoutText *m_readout = nullptr;
};
