#pragma once

#include <QtGlobal>

// What the pipeline hands one channel's value to when a test or benchmark
// puts it in place of the channels: channel k (0..7), x = the packet's sample
// index, y = the scaled sample, and whether the channel's check box is set at
// that moment.
class FeedChannel {
public:
    virtual ~FeedChannel() = default;
    virtual void Feed(int k, quint64 x, float y, bool set) = 0;
};
