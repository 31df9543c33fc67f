// The editor's pane as the editor tests use it: a shown window holding a TextEditView
// bound to a note with the given text.

#pragma once

#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "documents/markdowndocument.h"
#include "editor/editortextview.h"
#include "editor/texteditview.h"

namespace {

struct Pane {
    explicit Pane(const QString& content)
        : document(std::make_shared<MarkdownDocument>(QStringLiteral("Note"), content, Timestamp()))
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        pane = new TextEditView(document, nullptr, &window);
        layout->addWidget(pane);
        window.show();
    }
    EditorTextView* view() const { return pane->textView(); }
    // The text as a save takes it from the document and writes it.
    QByteArray saved() const { return document->contentSnapshot().text().toUtf8(); }
    // Puts the caret at an editor position (one side of a soft break or the other).
    void caretAt(int position) const
    {
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(position);
        view()->setTextCursor(cursor);
    }

    std::shared_ptr<MarkdownDocument> document;
    QWidget window;
    TextEditView* pane = nullptr;
};

} // namespace
