#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class ContentView;
class MarkdownDocument;
class DocumentTextJob;
class RestTimer;
class TextEditView;

// Ties what the status bar and the toolbar's find button say about "the document" to
// the active column of the window's editor area: the token estimate, the caret's row and
// column, the number of links, the JSON check and the template mode describe the
// document of the active column (the right column's while the split editor is shown and
// its right column is active, else the window's own), and the find button is lit while
// that column's find bar is shown. Switching columns switches all of them at once. The
// words and the template mode are counted again once the text has rested 0.3 s, the
// links once it has rested 0.5 s, both on a pool thread (the main thread never works
// through the whole text after an edit); a count of a text that has changed since is
// dropped. One per window, a child of its ContentView. Main thread only.
class ActiveColumnStatus : public QObject {
    Q_OBJECT
public:
    static constexpr int wordCountRestMilliseconds = 300;
    static constexpr int linkCountRestMilliseconds = 500;

    explicit ActiveColumnStatus(ContentView& view);

    // Follows the active column now (the window calls it whenever the active column or
    // the document of a column may have changed; nothing happens when neither did).
    void follow();
    // Counts the words, the links and the template mode of the active column's document
    // now instead of after the rest.
    void refreshNow();
    // Whether a count is in flight or waiting.
    bool isCounting() const;

private:
    void refreshWords();
    void refreshLinks();
    void countWordsAway();
    void countLinksAway();
    void showLinkCount(qsizetype count, quint64 revision);

    ContentView& m_view;
    QPointer<TextEditView> m_editor;
    std::weak_ptr<MarkdownDocument> m_document;
    bool m_bound = false;
    QList<QMetaObject::Connection> m_connections;
    RestTimer* m_words = nullptr;
    RestTimer* m_links = nullptr;
    DocumentTextJob* m_linkJob = nullptr;
    QMetaObject::Connection m_analysed;
    // The document and content revision whose links the strip shows.
    const MarkdownDocument* m_linksOf = nullptr;
    quint64 m_linksRevision = 0;
    std::optional<QString> m_templateMode;
};
