#include "PlotChannels.h"

#include "ListError.h"

#include <algorithm>

std::shared_ptr<PlotChannels> PlotChannels::Designed()
{
    auto channels = std::make_shared<PlotChannels>();
    for (int k = 1; k <= 8; ++k)
        channels->Add(QStringLiteral("Channel %1").arg(k));
    return channels;
}

PlotChannel &PlotChannels::Channel(int k)
{
    if (k < 0 || k >= Count())
        throw EListError(k);
    return *m_channels[std::size_t(k)];
}

const PlotChannel &PlotChannels::Channel(int k) const
{
    if (k < 0 || k >= Count())
        throw EListError(k);
    return *m_channels[std::size_t(k)];
}

PlotChannel &PlotChannels::Add(QString title)
{
    m_channels.push_back(std::make_unique<PlotChannel>(*this, std::move(title), m_nextId++));
    Changed();
    return *m_channels.back();
}

void PlotChannels::Remove(int k)
{
    if (k < 0 || k >= Count())
        throw EListError(k);
    // The readers take its points before they go.
    if (m_channels[std::size_t(k)]->Count() > 0 && anyBehind())
        catchUpAll();
    m_channels.erase(m_channels.begin() + k);
    Changed();
}

bool PlotChannels::Append(int k, double x, double y)
{
    if (k < 0 || k >= Count())
        return false;
    append(*m_channels[std::size_t(k)], x, y);
    return true;
}

bool PlotChannels::Clear(int k)
{
    if (k < 0 || k >= Count())
        return false;
    clear(*m_channels[std::size_t(k)]);
    return true;
}

void PlotChannels::append(PlotChannel &c, double x, double y)
{
    if (c.m_restored) {
        c.m_restored = false;
        if (appendPoint(c, x, 0, false))
            c.m_points.MarkLastNull();
    }
    appendPoint(c, x, y, true);
}

bool PlotChannels::appendPoint(PlotChannel &c, double x, double y, bool trackY)
{
    // A point the history has no room for is not taken (the arena says so
    // once), and no view tracks it.
    if (!c.m_points.Append(x, y))
        return false;
    ++m_appended;
    if (!m_readers.empty()) {
        const qsizetype i = c.m_points.Count() - 1;
        Run *last = m_runs.size() > m_firstRun ? &m_runs.back() : nullptr;
        if (last && last->channel == &c && last->trackY == trackY && last->first + last->count == i)
            ++last->count;
        else
            m_runs.push_back({&c, i, 1, m_appended - 1, trackY});
        if (m_runs.size() - m_firstRun > MaxRuns)
            catchUpAll();
    }
    if (!m_announced)
        announce();
    return true;
}

void PlotChannels::clear(PlotChannel &c)
{
    c.m_restored = false;
    if (c.m_points.Count() == 0)
        return;
    // The readers take its points before they go.
    if (anyBehind())
        catchUpAll();
    c.m_points.Clear();
    Changed();
}

void PlotChannels::Changed()
{
    if (!m_announced)
        announce();
}

void PlotChannels::announce()
{
    m_announced = true;
    for (const Reader &r : m_readers)
        r.reader->DataChanged();
}

void PlotChannels::AddReader(AppendReader *reader)
{
    for (const Reader &r : m_readers)
        if (r.reader == reader)
            return;
    m_readers.push_back({reader, m_appended});
    m_announced = false; // it hears the next change
}

void PlotChannels::RemoveReader(AppendReader *reader)
{
    std::erase_if(m_readers, [reader](const Reader &r) { return r.reader == reader; });
    trim();
}

void PlotChannels::Read(const AppendReader *reader, const RunReader &run)
{
    auto r = std::find_if(m_readers.begin(), m_readers.end(), [reader](const Reader &e) { return e.reader == reader; });
    if (r == m_readers.end() || r->read == m_appended)
        return;
    // The run that holds its first unread point, then all after it.
    auto it = std::upper_bound(m_runs.begin() + std::ptrdiff_t(m_firstRun), m_runs.end(), r->read,
                               [](quint64 v, const Run &e) { return v < e.start; });
    if (it != m_runs.begin() + std::ptrdiff_t(m_firstRun))
        --it;
    for (; it != m_runs.end(); ++it) {
        const qsizetype skip = r->read > it->start ? qsizetype(r->read - it->start) : 0;
        if (skip < it->count)
            run(it->channel->Points(), it->first + skip, it->first + it->count, it->trackY);
    }
    r->read = m_appended;
    trim();
}

void PlotChannels::Skip(const AppendReader *reader)
{
    for (Reader &r : m_readers)
        if (r.reader == reader)
            r.read = m_appended;
    trim();
}

bool PlotChannels::anyBehind() const
{
    return std::any_of(m_readers.begin(), m_readers.end(), [this](const Reader &r) { return r.read < m_appended; });
}

void PlotChannels::catchUpAll()
{
    const std::vector<Reader> readers = m_readers;
    for (const Reader &r : readers)
        r.reader->ReadAll();
    // One that did not read would keep the order growing: it has read.
    for (Reader &r : m_readers)
        r.read = m_appended;
    trim();
}

void PlotChannels::trim()
{
    quint64 read = m_appended;
    for (const Reader &r : m_readers)
        read = std::min(read, r.read);
    while (m_firstRun < m_runs.size() && m_runs[m_firstRun].start + quint64(m_runs[m_firstRun].count) <= read)
        ++m_firstRun;
    if (m_firstRun == m_runs.size()) {
        m_runs.clear();
        m_firstRun = 0;
    } else if (m_firstRun > 1024 && m_firstRun > m_runs.size() / 2) {
        m_runs.erase(m_runs.begin(), m_runs.begin() + std::ptrdiff_t(m_firstRun));
        m_firstRun = 0;
    }
}
