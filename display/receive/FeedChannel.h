#pragma once

#include <QtGlobal>

// The step by which the packet decoder hands one channel's value to the plot:
// channel k (0..7), x = the packet's sample index, y = the scaled sample, and
// whether the channel's check box is set at that moment.
class FeedChannel {
public:
    virtual ~FeedChannel() = default;
    virtual void Feed(int k, quint64 x, float y, bool set) = 0;
};
