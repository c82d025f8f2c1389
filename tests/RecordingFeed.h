#pragma once

// A feed in place of the plot that keeps every call, and fails at one
// channel as a channel removed in the plot's editor would.

#include "FeedChannel.h"
#include "ListError.h"

#include <vector>

struct FeedCall {
    int k;
    quint64 x;
    float y;
    bool set;
};

class RecordingFeed : public FeedChannel {
public:
    void Feed(int k, quint64 x, float y, bool set) override
    {
        if (k == failAt)
            throw EListError(k);
        calls.push_back({k, x, y, set});
    }
    std::vector<FeedCall> calls;
    int failAt = -1;
};
