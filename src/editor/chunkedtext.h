#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <vector>

// A long text edited in place, held as a run of chunks: stretches of the text it was
// made with (or last put together as one string), and short strings of its own where
// edits happened.
//
// An edit of a flat string moves everything on one side of it, which in a text of
// millions of units costs more than the keystroke that caused it; a single gap that
// follows the edits does the same each time the caret jumps far. Here an edit copies out
// at most a few hundred units around it, the first time a stretch is edited, and then
// changes only that short string, wherever in the text it is; finding the chunk is a
// search over their starts. Nothing is copied whole at an edit, so a long text needs no
// new memory of its size when it is first edited. The flat string is put together only
// when text() is asked for it, in the memory of the old one where nobody else holds that.
// Every read answers exactly the text the edits one by one would have left.
class ChunkedText {
public:
    // Edited chunks are kept at most `chunkLimit` units long (a lower limit is for tests).
    explicit ChunkedText(QString text = QString(), qsizetype chunkLimit = defaultChunkLimit)
        : m_base(std::move(text))
        , m_chunkLimit(std::max<qsizetype>(chunkLimit, 8))
        , m_size(m_base.size())
    {
        // Room for the text to grow when it is next put together in place.
        const qsizetype wanted = m_base.size() + std::max<qsizetype>(1024, m_base.size() / 32);
        if (!m_base.isEmpty() && m_base.isDetached() && m_base.capacity() < wanted)
            m_base.reserve(wanted);
        m_chunks.push_back(Chunk{QString(), 0, m_size});
        m_starts.push_back(0);
    }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // The unit at `index`, which must lie within the text.
    QChar at(qsizetype index) const
    {
        const size_t c = chunkAt(index);
        return data(c)[index - m_starts[c]];
    }

    // The `length` units at `from` (clamped to the text), copied.
    QString mid(qsizetype from, qsizetype length) const
    {
        from = std::clamp<qsizetype>(from, 0, m_size);
        length = std::clamp<qsizetype>(length, 0, m_size - from);
        QString result;
        result.reserve(length);
        for (size_t c = chunkAt(from); result.size() < length; ++c) {
            const qsizetype within = from + result.size() - m_starts[c];
            const qsizetype take = std::min(m_chunks[c].length - within, length - result.size());
            result.append(data(c) + within, take);
        }
        return result;
    }

    // The `length` units at `from`, which must lie within the text, without copying
    // (the chunks they span become one). Valid until the text is next edited or read.
    QStringView view(qsizetype from, qsizetype length) const
    {
        if (length <= 0)
            return QStringView();
        const size_t first = chunkAt(from);
        const size_t last = chunkAt(from + length - 1);
        if (last != first)
            join(first, last + 1);
        return QStringView(data(first) + (from - m_starts[first]), length);
    }

    // The whole text as one string.
    const QString& text() const
    {
        if (m_chunks.size() == 1 && !isOwned(0) && m_chunks[0].length == m_base.size())
            return m_base;
        if (m_chunks.size() == 1 && isOwned(0)) {
            m_base = std::move(m_chunks[0].owned);
        } else if (m_base.isDetached() && m_base.capacity() >= m_size) {
            compactIntoBase();
        } else {
            QString joined;
            joined.reserve(m_size + std::max<qsizetype>(1024, m_size / 32));
            for (size_t c = 0; c < m_chunks.size(); ++c)
                joined.append(data(c), m_chunks[c].length);
            m_base = std::move(joined);
        }
        m_chunks.assign(1, Chunk{QString(), 0, m_size});
        m_starts.assign(1, 0);
        m_lastChunk = 0;
        return m_base;
    }

    // Whether `unit` points into the units this text holds (a view into a text must be
    // copied before it is put into that text).
    bool holds(const QChar* unit) const
    {
        const auto within = [unit](const QString& string) {
            return unit >= string.constData() && unit < string.constData() + string.size();
        };
        return within(m_base) || std::any_of(m_chunks.begin(), m_chunks.end(), [&](const Chunk& chunk) {
                   return chunk.offset < 0 && within(chunk.owned);
               });
    }

    // Replaces `removed` units at `position` by `replacement`, which must not be a view
    // into this text. Position and length must lie within the text.
    void replace(qsizetype position, qsizetype removed, QStringView replacement)
    {
        size_t c = chunkAt(position);
        // The removed units within one chunk, and that chunk a short string of its own.
        if (removed > 0) {
            const size_t last = chunkAt(position + removed - 1);
            if (last != c)
                join(c, last + 1);
        }
        if (!isOwned(c) || m_chunks[c].length > m_chunkLimit)
            c = carve(c, position - m_starts[c], removed);
        QString& chunk = m_chunks[c].owned;
        const qsizetype within = position - m_starts[c];
        if (replacement.isEmpty())
            chunk.remove(within, removed);
        else
            chunk.replace(within, removed, replacement.data(), replacement.size());
        const qsizetype delta = replacement.size() - removed;
        m_chunks[c].length = chunk.size();
        m_size += delta;
        for (size_t i = c + 1; i < m_starts.size(); ++i)
            m_starts[i] += delta;
        if (chunk.size() > m_chunkLimit)
            split(c);
        else if (chunk.isEmpty() && m_chunks.size() > 1)
            erase(c, c + 1);
    }

    // Puts `unit` before each of the positions (ascending, each within the text, taken
    // before any of the units goes in), in one pass over the chunks from the first
    // position on: a chunk of its own is copied with the units in it, a stretch of the
    // text it was made with is parted around a short string for each unit. Many units
    // at once (the cuts of a long line) cost about one edit each, not a pass each.
    void insertBefore(const QList<qsizetype>& positions, QChar unit)
    {
        if (positions.isEmpty())
            return;
        const size_t first = chunkAt(positions.front());
        std::vector<Chunk> chunks;
        std::vector<qsizetype> starts;
        chunks.reserve(m_chunks.size() - first + 2 * size_t(positions.size()));
        starts.reserve(chunks.capacity());
        qsizetype next = 0; // the next position
        for (size_t c = first; c < m_chunks.size(); ++c) {
            Chunk chunk = std::move(m_chunks[c]);
            const qsizetype start = m_starts[c];
            const qsizetype shift = next; // units put in before this chunk
            qsizetype count = 0;
            while (next + count < positions.size() && positions[next + count] < start + chunk.length)
                ++count;
            if (count == 0) {
                chunks.push_back(std::move(chunk));
                starts.push_back(start + shift);
                continue;
            }
            const QChar* units = chunk.offset < 0 ? chunk.owned.constData() : m_base.constData() + chunk.offset;
            if (chunk.offset < 0) {
                QString owned;
                owned.reserve(chunk.length + count);
                qsizetype from = 0;
                for (qsizetype i = 0; i < count; ++i) {
                    const qsizetype at = positions[next + i] - start;
                    owned.append(units + from, at - from);
                    owned.append(unit);
                    from = at;
                }
                owned.append(units + from, chunk.length - from);
                const qsizetype length = owned.size();
                chunks.push_back(Chunk{std::move(owned), -1, length});
                starts.push_back(start + shift);
            } else {
                qsizetype from = 0;
                for (qsizetype i = 0; i < count; ++i) {
                    const qsizetype at = positions[next + i] - start;
                    if (at > from) {
                        chunks.push_back(Chunk{QString(), chunk.offset + from, at - from});
                        starts.push_back(start + from + shift + i);
                    }
                    chunks.push_back(Chunk{QString(unit), -1, 1});
                    starts.push_back(start + at + shift + i);
                    from = at;
                }
                if (from < chunk.length) {
                    chunks.push_back(Chunk{QString(), chunk.offset + from, chunk.length - from});
                    starts.push_back(start + from + shift + count);
                }
            }
            next += count;
        }
        m_chunks.erase(m_chunks.begin() + qsizetype(first), m_chunks.end());
        m_starts.erase(m_starts.begin() + qsizetype(first), m_starts.end());
        m_chunks.insert(m_chunks.end(), std::make_move_iterator(chunks.begin()), std::make_move_iterator(chunks.end()));
        m_starts.insert(m_starts.end(), starts.begin(), starts.end());
        m_size += positions.size();
        m_lastChunk = 0;
    }

private:
    static constexpr qsizetype defaultChunkLimit = 1 << 10;

    // A stretch of m_base (offset >= 0) or a string of its own.
    struct Chunk {
        QString owned;
        qsizetype offset = -1;
        qsizetype length = 0;
    };

    bool isOwned(size_t c) const { return m_chunks[c].offset < 0; }
    const QChar* data(size_t c) const
    {
        const Chunk& chunk = m_chunks[c];
        return chunk.offset < 0 ? chunk.owned.constData() : m_base.constData() + chunk.offset;
    }

    // The chunk that holds `index`; the last one for the end of the text.
    size_t chunkAt(qsizetype index) const
    {
        if (m_chunks.size() == 1)
            return 0;
        if (m_lastChunk < m_chunks.size() && index >= m_starts[m_lastChunk]
            && index < m_starts[m_lastChunk] + m_chunks[m_lastChunk].length)
            return m_lastChunk;
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), index);
        m_lastChunk = size_t(after - m_starts.begin()) - 1;
        return m_lastChunk;
    }

    // Chunks [first, end) become one string of their own.
    void join(size_t first, size_t end) const
    {
        QString joined;
        qsizetype length = 0;
        for (size_t c = first; c < end; ++c)
            length += m_chunks[c].length;
        joined.reserve(length);
        for (size_t c = first; c < end; ++c)
            joined.append(data(c), m_chunks[c].length);
        m_chunks[first] = Chunk{std::move(joined), -1, length};
        erase(first + 1, end);
    }

    // Copies the units around [within, within + removed) of chunk `c` into a short string
    // of their own, between what is left of the chunk before and after them; answers
    // that string's chunk.
    size_t carve(size_t c, qsizetype within, qsizetype removed)
    {
        const Chunk chunk = m_chunks[c];
        const qsizetype margin = m_chunkLimit / 4;
        const qsizetype from = std::max<qsizetype>(0, within - margin);
        const qsizetype to = std::min(chunk.length, within + removed + margin);
        const QChar* units = data(c);
        const auto part = [&](qsizetype start, qsizetype end) {
            if (chunk.offset >= 0)
                return Chunk{QString(), chunk.offset + start, end - start};
            return Chunk{QString(units + start, end - start), -1, end - start};
        };
        std::vector<Chunk> parts;
        std::vector<qsizetype> starts;
        const qsizetype start = m_starts[c];
        if (from > 0) {
            parts.push_back(part(0, from));
            starts.push_back(start);
        }
        QString middle;
        middle.reserve(std::min(m_chunkLimit, to - from + margin));
        middle.append(units + from, to - from);
        parts.push_back(Chunk{std::move(middle), -1, to - from});
        starts.push_back(start + from);
        const size_t carved = c + parts.size() - 1;
        if (to < chunk.length) {
            parts.push_back(part(to, chunk.length));
            starts.push_back(start + to);
        }
        replaceChunk(c, std::move(parts), starts);
        m_lastChunk = carved;
        return carved;
    }

    // Chunk `c`, a string of its own grown past the limit, becomes strings of half the
    // limit each.
    void split(size_t c)
    {
        const QString whole = std::move(m_chunks[c].owned);
        const qsizetype start = m_starts[c];
        const qsizetype piece = m_chunkLimit / 2;
        std::vector<Chunk> pieces;
        std::vector<qsizetype> starts;
        for (qsizetype at = 0; at < whole.size(); at += piece) {
            const qsizetype take = std::min(piece, whole.size() - at);
            QString part;
            part.reserve(take + piece / 2);
            part.append(QStringView(whole).sliced(at, take));
            pieces.push_back(Chunk{std::move(part), -1, take});
            starts.push_back(start + at);
        }
        replaceChunk(c, std::move(pieces), starts);
        m_lastChunk = c;
    }

    // Chunk `c` gives way to `parts`, which start at `starts`.
    void replaceChunk(size_t c, std::vector<Chunk> parts, const std::vector<qsizetype>& starts)
    {
        // The first part takes the chunk's place: the chunks after it move once, for the
        // parts after the first, not twice.
        if (parts.empty()) {
            m_chunks.erase(m_chunks.begin() + qsizetype(c));
            m_starts.erase(m_starts.begin() + qsizetype(c));
            return;
        }
        m_chunks[c] = std::move(parts.front());
        m_starts[c] = starts.front();
        m_chunks.insert(m_chunks.begin() + qsizetype(c) + 1, std::make_move_iterator(parts.begin() + 1),
                        std::make_move_iterator(parts.end()));
        m_starts.insert(m_starts.begin() + qsizetype(c) + 1, starts.begin() + 1, starts.end());
    }

    void erase(size_t first, size_t end) const
    {
        m_chunks.erase(m_chunks.begin() + qsizetype(first), m_chunks.begin() + qsizetype(end));
        m_starts.erase(m_starts.begin() + qsizetype(first), m_starts.begin() + qsizetype(end));
        m_lastChunk = 0;
    }

    // Puts the text together in m_base, which nobody else holds and which has room for
    // it. The stretches of m_base lie in it in the order of the text: those that move
    // towards its start are moved first, from the first on, then those that move towards
    // its end, from the last on, so that none is overwritten before it moved; the
    // strings of its own fill the places between them last.
    void compactIntoBase() const
    {
        if (m_base.size() < m_size)
            m_base.resize(m_size);
        QChar* units = m_base.data();
        for (size_t c = 0; c < m_chunks.size(); ++c) {
            const Chunk& chunk = m_chunks[c];
            if (chunk.offset > m_starts[c])
                std::copy(units + chunk.offset, units + chunk.offset + chunk.length, units + m_starts[c]);
        }
        for (size_t c = m_chunks.size(); c-- > 0;) {
            const Chunk& chunk = m_chunks[c];
            if (chunk.offset >= 0 && chunk.offset < m_starts[c])
                std::copy_backward(units + chunk.offset, units + chunk.offset + chunk.length,
                                   units + m_starts[c] + chunk.length);
        }
        for (size_t c = 0; c < m_chunks.size(); ++c) {
            const Chunk& chunk = m_chunks[c];
            if (chunk.offset < 0)
                std::copy(chunk.owned.cbegin(), chunk.owned.cend(), units + m_starts[c]);
        }
        m_base.truncate(m_size); // keeps the room for the next time
    }

    // The text as it was made or last put together; the stretches of it that are still
    // part of the text refer to it.
    mutable QString m_base;
    qsizetype m_chunkLimit;
    qsizetype m_size = 0;
    // Never empty; only a text of one chunk has an empty chunk.
    mutable std::vector<Chunk> m_chunks;
    // Where each chunk starts in the text.
    mutable std::vector<qsizetype> m_starts;
    mutable size_t m_lastChunk = 0;
};
