#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>

// A long text edited in place, with a gap of free units where it was last edited.
//
// An edit of a flat string moves everything on one side of it, which in a text of
// millions of units costs more than the keystroke that caused it. Here an edit moves
// only the units between the gap and the place of the edit (none while someone types on
// in one place), and the flat string is put together only when text() is asked for it:
// the gap then goes to the end and is dropped, keeping its room for the next edit.
// Every read answers exactly the text the edits one by one would have left.
class GapText {
public:
    GapText() = default;
    // Room for the first edits is made now, with the text, not at the first keystroke.
    explicit GapText(QString text)
        : m_buffer(std::move(text))
        , m_gapStart(m_buffer.size())
    {
        const qsizetype wanted = m_buffer.size() + slackFor(m_buffer.size());
        if (!m_buffer.isEmpty() && m_buffer.capacity() < wanted)
            m_buffer.reserve(wanted);
    }

    qsizetype size() const { return m_buffer.size() - m_gapLength; }
    bool isEmpty() const { return size() == 0; }

    // The unit at `index`, which must lie within the text.
    QChar at(qsizetype index) const { return m_buffer.at(index < m_gapStart ? index : index + m_gapLength); }

    // The `length` units at `from` (clamped to the text), copied; the gap stays where it is.
    QString mid(qsizetype from, qsizetype length) const
    {
        from = std::clamp<qsizetype>(from, 0, size());
        length = std::clamp<qsizetype>(length, 0, size() - from);
        const QChar* data = m_buffer.constData();
        if (from + length <= m_gapStart)
            return QString(data + from, length);
        if (from >= m_gapStart)
            return QString(data + from + m_gapLength, length);
        QString result;
        result.reserve(length);
        result.append(data + from, m_gapStart - from);
        result.append(data + m_gapStart + m_gapLength, from + length - m_gapStart);
        return result;
    }

    // The `length` units at `from`, which must lie within the text, without copying:
    // the gap moves out of their way. Valid until the text is next edited or read.
    QStringView view(qsizetype from, qsizetype length) const
    {
        if (from < m_gapStart && from + length > m_gapStart)
            moveGapTo(from + length - m_gapStart <= m_gapStart - from ? from + length : from);
        const qsizetype at = from < m_gapStart ? from : from + m_gapLength;
        return QStringView(m_buffer.constData() + at, length);
    }

    // The whole text as one string. Puts the gap at the end and drops it.
    const QString& text() const
    {
        if (m_gapLength > 0) {
            moveGapTo(size());
            m_buffer.truncate(m_gapStart); // keeps the room for the next edit
            m_gapLength = 0;
        }
        return m_buffer;
    }

    // Whether `unit` points into the units this text holds (a view into a text must be
    // copied before it is put into that text).
    bool holds(const QChar* unit) const
    {
        const QChar* data = m_buffer.constData();
        return unit >= data && unit < data + m_buffer.size();
    }

    // Replaces `removed` units at `position` by `replacement`, which must not be a view
    // into this text. Position and length must lie within the text.
    void replace(qsizetype position, qsizetype removed, QStringView replacement)
    {
        const qsizetype added = replacement.size();
        moveGapTo(position);
        m_gapLength += removed; // the removed units join the gap
        if (m_gapLength < added)
            growGap(added - m_gapLength);
        QChar* data = m_buffer.data();
        std::copy(replacement.begin(), replacement.end(), data + m_gapStart);
        m_gapStart += added;
        m_gapLength -= added;
    }

private:
    static qsizetype slackFor(qsizetype length) { return std::max<qsizetype>(1024, length / 32); }

    void moveGapTo(qsizetype position) const
    {
        if (position == m_gapStart)
            return;
        if (m_gapLength > 0) {
            QChar* data = m_buffer.data();
            if (position < m_gapStart) // the units between move up behind the gap
                std::memmove(static_cast<void*>(data + position + m_gapLength),
                             static_cast<const void*>(data + position), size_t(m_gapStart - position) * sizeof(QChar));
            else // the units after the gap move down in front of it
                std::memmove(static_cast<void*>(data + m_gapStart),
                             static_cast<const void*>(data + m_gapStart + m_gapLength),
                             size_t(position - m_gapStart) * sizeof(QChar));
        }
        m_gapStart = position;
    }

    // Widens the gap by at least `needed` units, and by a share of the text more, so that
    // a text that keeps growing moves its tail only now and then. The room the buffer
    // already has behind the text (made with the text, or kept when text() dropped the
    // gap) is taken first, when it is a good part of that share: a new buffer means
    // copying the whole text into memory never touched before.
    void growGap(qsizetype needed)
    {
        const qsizetype slack = slackFor(size());
        const qsizetype room = m_buffer.capacity() - m_buffer.size();
        const qsizetype grow = room >= needed + slack / 4 ? std::min(room, needed + slack) : needed + slack;
        const qsizetype oldBufferSize = m_buffer.size();
        const qsizetype tail = oldBufferSize - m_gapStart - m_gapLength;
        m_buffer.resize(oldBufferSize + grow);
        QChar* data = m_buffer.data();
        std::memmove(static_cast<void*>(data + m_gapStart + m_gapLength + grow),
                     static_cast<const void*>(data + m_gapStart + m_gapLength), size_t(tail) * sizeof(QChar));
        m_gapLength += grow;
    }

    // Units [m_gapStart, m_gapStart + m_gapLength) of the buffer are free.
    mutable QString m_buffer;
    mutable qsizetype m_gapStart = 0;
    mutable qsizetype m_gapLength = 0;
};
