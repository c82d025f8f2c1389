#pragma once

#include "FeedChannel.h"
#include "PlotModel.h"

#include <QFrame>

class ChannelPoints;

// The window's eight-channel chart: toolbar on top, the traces below.
class TiPlot : public QFrame, public FeedChannel {
    Q_OBJECT
public:
    explicit TiPlot(QWidget *parent = nullptr);
    ~TiPlot() override;

    // The channel at position k; EListError "List index out of bounds (k)" if none.
    ChannelPoints &Channel(int k) { return m_model.Channel(k); }
    PlotModel &Model() { return m_model; }

    void Feed(int k, quint16 x, float y, bool set) override { m_model.Feed(k, x, y, set); }

private:
    PlotModel m_model;
};
