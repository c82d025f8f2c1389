/*
 * Ties one channel's points to its optional filtered series and to the list that owns it. Appends
 * and clears are handed to the list, which keeps their order; the other changes are made here and
 * end in Changed, so the readers hear of them.
 */
#include "PlotChannel.h"

#include "ListError.h"
#include "PlotChannels.h"

PlotChannel::PlotChannel(PlotChannels &owner, QString title, quint64 id)
    : m_owner(owner), m_title(std::move(title)), m_id(id)
{
}

void PlotChannel::SetTitle(QString title)
{
    m_title = std::move(title);
    m_owner.Changed();
}

PlotPoint PlotChannel::Point(qsizetype i) const
{
    if (i < 0 || i >= m_points.Count())
        throw EListError(i);
    return m_points.Point(i);
}

void PlotChannel::Append(double x, double y)
{
    m_owner.append(*this, x, y);
}

void PlotChannel::MarkLastNull()
{
    // A worker must be stopped before the last point changes. LastMadeNull then marks the filtered
    // point too, or begins the stopped rebuild again.
    if (m_filtered)
        m_filtered->BeforeChange();
    m_points.MarkLastNull();
    if (m_filtered)
        m_filtered->LastMadeNull();
    m_owner.Changed();
}

const FilterSettings &PlotChannel::Filter() const
{
    static const FilterSettings none;
    return m_filtered ? m_filtered->Spec() : none;
}

void PlotChannel::SetFilter(const FilterSettings &filterSettings)
{
    if (filterSettings == Filter())
        return;
    // The old series goes first: its destructor joins a running worker before the new series
    // starts on the same points.
    m_filtered.reset();
    if (filterSettings.kind != FilterKind::None)
        m_filtered = std::make_unique<FilteredSeries>(m_points, filterSettings, m_points.Arena());
    m_owner.Changed();
}

bool PlotChannel::PollFilter()
{
    if (!m_filtered || !m_filtered->Poll())
        return false;
    m_owner.Changed();
    return true;
}

void PlotChannel::WaitForFilter()
{
    if (m_filtered && m_filtered->Rebuilding()) {
        m_filtered->Wait();
        m_owner.Changed();
    }
}

void PlotChannel::Clear()
{
    m_owner.clear(*this);
}
