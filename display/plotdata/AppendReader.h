#pragma once

// Something that reads a channel list's points in the order they were
// appended, when it chooses to: a view's axes track them before it paints
// or before its axes are read. The list never calls it for each point:
//  - ReadAll() before points it has not read yet would be lost (a channel
//    cleared or removed), or once it has fallen so far behind that the order
//    kept for it would grow without bound;
//  - DataChanged() on the first change after a view last painted (see
//    PlotChannels::Rearm), so a burst of packets asks for one repaint.
class AppendReader {
public:
    virtual ~AppendReader() = default;
    virtual void ReadAll() = 0;
    virtual void DataChanged() {}
};
