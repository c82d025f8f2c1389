/*
 * Keeps the channels and, while there are readers, a compact record of which slot took each point.
 * An append counts up m_appended and calls note, which turns to noteOther when the current round
 * does not simply go on. Read turns the record back into points by counting back from each
 * channel's end, so points must be read before they are cleared or removed. When a reader's
 * position moves, trim drops what every reader has read and sets m_readBy, the count from which
 * readers are made to catch up.
 */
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
    auto c = std::make_unique<PlotChannel>(*this, std::move(title), m_nextId++);
    // The lowest free slot is reused. Slots stay fixed while positions shift on Remove, which is
    // why the recorded rounds name slots.
    const auto free = std::find(m_bySlot.begin(), m_bySlot.end(), nullptr);
    c->m_slot = quint32(free - m_bySlot.begin());
    if (free == m_bySlot.end())
        m_bySlot.push_back(c.get());
    else
        *free = c.get();
    m_channels.push_back(std::move(c));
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
    m_bySlot[m_channels[std::size_t(k)]->m_slot] = nullptr;
    m_channels.erase(m_channels.begin() + k);
    Changed();
}

bool PlotChannels::Clear(int k)
{
    if (k < 0 || k >= Count())
        return false;
    clear(*m_channels[std::size_t(k)]);
    return true;
}

void PlotChannels::appendGap(PlotChannel &c, double x)
{
    // Reset before the append, so the gap is tried once only, whether or not the history has room
    // for it.
    c.m_restored = false;
    // The point is made null only if it was taken; otherwise the last restored point would become
    // the gap.
    if (appendPoint(c, x, 0, false)) {
        if (c.m_filtered)
            c.m_filtered->BeforeChange();
        c.m_points.MarkLastNull();
        if (c.m_filtered)
            c.m_filtered->LastMadeNull();
    }
}

// Handles a point that does not simply continue a learnt round. Slots 0, 1, 2, 0 open a stretch,
// grow its round to three entries and close it with one round and a tail of 1, four points in all.
// If slot 2 comes next instead of 1, a new stretch starts.
void PlotChannels::noteOther(quint32 entry)
{
    if (m_stretches.size() > m_firstStretch) {
        Stretch &st = m_stretches.back();
        if (!st.open) {
            // The round goes on, but a reader has fallen too far behind.
            if (m_rounds[st.first + st.tail] == entry) {
                if (++st.tail == st.length) {
                    st.tail = 0;
                    ++st.rounds;
                }
                if (m_appended >= m_readBy)
                    catchUpAll();
                return;
            }
        } else if (m_rounds[st.first] == entry) {
            // The round is learnt: this point begins the second one.
            st.open = false;
            // A round of one entry is completed again by this very point, so two rounds are done;
            // a longer round has only begun its second.
            st.rounds = st.length == 1 ? 2 : 1;
            st.tail = st.length == 1 ? 0 : 1;
            return;
        } else if (st.length < MaxRound) {
            m_rounds.push_back(entry);
            ++st.length;
            return;
        }
        if (st.open) { // a round done once
            st.open = false;
            st.rounds = 1;
            st.tail = 0;
        }
    }
    // m_appended already counts this point, so the point's own number is one less.
    m_stretches.push_back({m_appended - 1, m_rounds.size(), 1, 0, 0, true});
    m_rounds.push_back(entry);
    if (m_appended >= m_readBy)
        catchUpAll();
}

void PlotChannels::clear(PlotChannel &c)
{
    c.m_restored = false;
    if (c.m_points.Count() == 0)
        return;
    // The readers take its points before they go.
    if (anyBehind())
        catchUpAll();
    if (c.m_filtered)
        c.m_filtered->BeforeChange();
    c.m_points.Clear();
    if (c.m_filtered)
        c.m_filtered->Cleared();
    Changed();
}

void PlotChannels::Changed()
{
    if (!m_announced && !m_readers.empty())
        announce();
}

void PlotChannels::announce()
{
    // Set before the calls, so a reader that gets back to Changed from DataChanged does not start
    // another announcement.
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
    trim();
    m_announced = false; // it hears the next change
}

void PlotChannels::RemoveReader(AppendReader *reader)
{
    std::erase_if(m_readers, [reader](const Reader &r) { return r.reader == reader; });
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
    // Looping over a copy keeps the iteration valid even if a ReadAll adds or removes a reader.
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
    // With the slowest reader at 1000 this is 66536; from that count on, note leaves its hot path
    // and noteOther can force the catch-up.
    m_readBy = read + MaxUnread;
    if (!m_readers.empty() && read == m_appended && m_stretches.size() > m_firstStretch
        && !m_stretches.back().open) {
        // All read: nothing to keep but the round in progress, which the
        // next points will likely go on with.
        if (m_stretches.size() - m_firstStretch > 1 || m_stretches.back().first > 0) {
            // Copied before the vectors are cut. Its start stays as it was, so point numbers still
            // match the readers' counts, while its round moves to index 0.
            Stretch last = m_stretches.back();
            m_rounds.erase(m_rounds.begin(), m_rounds.begin() + std::ptrdiff_t(last.first));
            m_rounds.resize(last.length);
            last.first = 0;
            m_stretches.assign(1, last);
            m_firstStretch = 0;
        }
        return;
    }
    if (m_readers.empty() || read == m_appended) {
        m_stretches.clear();
        m_rounds.clear();
        m_firstStretch = 0;
        return;
    }
    // A stretch that starts at 100 and holds 50 points is passed once every reader has read 150.
    // The last stretch stays, as it may still grow.
    while (m_firstStretch + 1 < m_stretches.size()
           && m_stretches[m_firstStretch].start + m_stretches[m_firstStretch].Points() <= read)
        ++m_firstStretch;
    // Erasing waits until the passed stretches number over 1024 and more than half of all, so each
    // erase removes more stretches than it moves. The round entries before drop go with them, and
    // the first indexes that remain shift down by as much.
    if (m_firstStretch > 1024 && m_firstStretch > m_stretches.size() / 2) {
        const std::size_t drop = m_stretches[m_firstStretch].first;
        m_stretches.erase(m_stretches.begin(), m_stretches.begin() + std::ptrdiff_t(m_firstStretch));
        m_rounds.erase(m_rounds.begin(), m_rounds.begin() + std::ptrdiff_t(drop));
        for (Stretch &st : m_stretches)
            st.first -= drop;
        m_firstStretch = 0;
    }
}
