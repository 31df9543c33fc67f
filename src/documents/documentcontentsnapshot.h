#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>

#include "deferredtextedits.h"

// A document's text of one moment without putting it together: the text as the document
// last put it together (a shared copy) and the edits it noted since. Reading a snapshot
// reads nothing of the document, so a snapshot of its own may be read on any thread.
struct DocumentContentSnapshot {
    QString base;
    DeferredTextEdits edits;

    // The text put together, into memory of its own (a shared copy of base while no
    // edit is noted).
    QString text() const;
    qsizetype length() const;
    // The first `length` units at most.
    QString head(qsizetype length) const;
    // Hands `visit` the stretches the text consists of, in order (parts of base and of
    // the edits' texts, none empty); stops at the first false. Whether every stretch was
    // taken.
    bool forEachStretch(const std::function<bool(QStringView)>& visit) const;

    // Hands `take` the text's UTF-8 a stretch at a time, in order, so that a long text is
    // never held a second time as bytes: the bytes together are exactly those
    // QString::toUtf8 gives for the whole text (an unpaired surrogate as "?"), and at most
    // utf8StretchUnits units are encoded at once (their bytes fit below the size from
    // which the allocator maps memory of its own, so that the one buffer is used over).
    // Stops at the first false; whether every stretch was taken.
    static constexpr qsizetype utf8StretchUnits = qsizetype(1) << 15;
    bool forEachUtf8Stretch(const std::function<bool(QByteArrayView)>& take) const;
};
