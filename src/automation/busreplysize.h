#pragma once

#include <QStringView>
#include <QVariantList>
#include <QtGlobal>

// How many bytes an answer takes on the bus, reckoned before it is sent.
//
// The bus carries no message longer than 128 MiB: the daemon drops a connection that
// sends one, and with it every name the program holds there, so that no later call
// reaches the program until it starts again. An answer longer than maxReplyBytes is
// therefore never sent; the caller is told it is too large instead (BusCallFront).
class BusReplySize {
public:
    // The longest message the bus carries.
    static constexpr qint64 busMessageLimit = qint64(128) << 20;
    // The most an answer's values may take: the bus's limit less 1 MiB, which is far
    // more than a reply's header (the caller's unique name, the serial it answers and
    // the signature, well under a KiB) and the alignment between values ever need.
    static constexpr qint64 maxReplyBytes = busMessageLimit - (qint64(1) << 20);

    // The bytes the values take in a reply's body, at most a few more than the bus's
    // own encoding: a text is its UTF-8 bytes (as QtDBus writes it, an unpaired
    // surrogate as one "?") with its length, terminator and alignment; a list of texts
    // the same for each, with the list's length; any other value (a number, a truth
    // value) eight bytes.
    static qint64 bodyBytes(const QVariantList& values);
    // The UTF-8 bytes of a text, without making them.
    static qint64 utf8Length(QStringView text);
    static bool fits(const QVariantList& values) { return bodyBytes(values) <= maxReplyBytes; }
};
