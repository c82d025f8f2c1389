#pragma once

#include "FeedChannel.h"

#include <QFrame>

// The area reserved for the eight-channel chart: a black framed widget. It
// takes the decoder's feed calls and does nothing with them yet.
class TiPlot : public QFrame, public FeedChannel {
    Q_OBJECT
public:
    explicit TiPlot(QWidget *parent = nullptr);

    void Feed(int k, quint16 x, float y, bool set) override;
};
