#include "ExportInput.h"

#include <cmath>

qint64 ExportInput::Points() const
{
    qint64 n = 0;
    for (const Column &c : columns)
        n += c.points;
    return n;
}

ExportInput MakeExportInput(std::shared_ptr<PlotChannels> channels, double xFrom, double xTo)
{
    ExportInput in;
    in.xFrom = xFrom;
    in.xTo = xTo;
    // The first index past xTo within a piece.
    const double afterTo = std::nextafter(xTo, std::numeric_limits<double>::infinity());
    for (int k = 0; k < channels->Count(); ++k) {
        const PlotChannel &ch = channels->Channel(k);
        const PointStore &store = ch.Points();
        ExportInput::Column c;
        c.id = ch.Id();
        c.title = ch.Title();
        c.unit = ch.Unit();
        c.count = store.Count();
        if (c.count > 0)
            c.first = store.Point(0);
        // The store's pieces leave out lone points (they draw nothing) and
        // the null ones: the points between pieces are looked at one by one.
        std::vector<PointPiece> pieces;
        qsizetype next = 0;
        auto lone = [&](qsizetype end) {
            for (; next < end; ++next)
                if (!store.Point(next).null)
                    pieces.push_back({next, next});
        };
        for (const PointPiece &p : store.Pieces()) {
            if (p.first >= c.count)
                break;
            lone(p.first);
            pieces.push_back({p.first, std::min(p.last, c.count - 1)});
            next = pieces.back().last + 1;
        }
        lone(c.count);

        double lastX = -std::numeric_limits<double>::infinity();
        for (const PointPiece &p : pieces) {
            const qsizetype a = store.LowerBound(p.first, p.last, xFrom);
            const qsizetype b = std::isinf(xTo) && xTo > 0 ? p.last + 1 : store.LowerBound(p.first, p.last, afterTo);
            if (a >= b)
                continue;
            // A piece whose x falls behind the last one starts a run of its own.
            if (c.runs.empty() || store.X(a) < lastX)
                c.runs.emplace_back();
            c.runs.back().push_back({a, b - 1});
            c.points += b - a;
            lastX = store.X(b - 1);
        }
        in.columns.push_back(std::move(c));
    }
    in.channels = std::move(channels);
    return in;
}
