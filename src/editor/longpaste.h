#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <memory>
#include <optional>

#include "editortextview.h"
#include "heldfreeblocks.h"

// A long paste under way in an EditorTextView (see editortextviewpaste.cpp): `next` is the
// offset in `text` of the next piece, which goes in at `cursor` with `format` (the format
// where the first piece went in, without a mark, as one insertion of the whole text would
// give it); `moved` is the selection a drag within the view takes out first.
struct EditorTextView::LongPaste {
    QString text;
    qsizetype next = 0;
    QTextCursor cursor;
    QTextCharFormat format;
    std::optional<QTextCursor> moved;
    // While a text this long goes in (see HeldFreeBlocks).
    std::unique_ptr<HeldFreeBlocks> heldFreeBlocks;
};
