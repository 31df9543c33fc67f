/*
 * Remembers the document and key of the latest edit, and lets an edit continue only when both
 * match and no end() came between.
 */
#include "propertytypingrun.h"

#include <QApplication>

PropertyTypingRun::PropertyTypingRun(QObject* parent)
    : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &PropertyTypingRun::end);
}

MarkdownDocument::EditStep PropertyTypingRun::step(const std::shared_ptr<MarkdownDocument>& document,
                                                   const QString& key)
{
    // Judged before the members below take the new edit; a null document never continues and stops
    // the run.
    const bool continues = m_running && m_key == key && document && m_document.lock() == document;
    m_document = document;
    m_key = key;
    m_running = document != nullptr;
    return continues ? MarkdownDocument::EditStep::continuing : MarkdownDocument::EditStep::own;
}

void PropertyTypingRun::end()
{
    m_running = false;
    m_document.reset();
    m_key.clear();
}
