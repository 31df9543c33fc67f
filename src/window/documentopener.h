#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "windowservices.h"

class QTimer;

// Opens files into a window's workspace: from the open panel, from the system, and
// dropped onto the window or one pane of the split editor. A file is classified first
// (PlainTextSniffer): Markdown, text and JSON load as documents (text with the
// plain-text hint); DOCX and XLSX are converted to Markdown for an untitled document
// (OfficeImport), and one that cannot be converted is refused with its format's error;
// a binary file is offered to its default application; anything else is named in the
// error alert. Main thread only.
class DocumentOpener : public QObject {
    Q_OBJECT
public:
    static constexpr int plainTextHintMilliseconds = 5000;

    DocumentOpener(WindowServices& services, WindowFileState& state, QObject* parent = nullptr);

    // The open panel (one file), then performOpen.
    void openDocumentFromDialog();
    // Opens one file by its kind.
    void performOpen(const QString& path);
    // A file dropped onto the window, by the drop setting: open it, open it in a new
    // tab, or insert its text at the caret.
    void processDroppedFile(const QString& path);
    // A file dropped onto one pane of the split editor: Markdown, text and JSON open in
    // that pane (the other pane keeps its tab); other kinds go by the drop setting.
    void handleFileDrop(const QString& path, SplitColumn column);
    // The file's text at the caret, or a Markdown link to it when it cannot be read as
    // UTF-8.
    void insertContentFromFile(const QString& path);
    // Text into the current document at its caret (row and column as the editor
    // reports them), the document then modified.
    void insertSnippetAtCursor(const QString& text);
    // Converted Markdown as a new untitled document when the current document has a
    // file; else into the current document: at once when it holds only white space,
    // else after the user agreed to replace its text.
    void promptReplaceEditor(const QString& markdown, const QString& filename);

    // The plain-text hint of the status bar: shown for 5 s after the last text file
    // opened.
    bool plainTextHintVisible() const { return m_plainTextHintVisible; }
    void showPlainTextHint();

signals:
    void plainTextHintVisibleChanged(bool visible);
    // The file or note just opened went into a pane of the split editor.
    void splitStateChanged();

private:
    void setPlainTextHintVisible(bool visible);
    void offerBinaryFile(const QString& path);

    WindowServices& m_services;
    WindowFileState& m_state;
    bool m_plainTextHintVisible = false;
    QTimer* m_plainTextHintTimer = nullptr;
};
