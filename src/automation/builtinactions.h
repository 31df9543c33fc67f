#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

#include "actionresult.h"

// The built-in actions that need no script: notes of the day, a meeting and a dictated
// transcript, the front-matter check of the front document, PDF export of the front
// document or a folder, the weekly word report and the mirror sync. Each acts through
// ScriptingBridge::shared() at the moment of the call.
namespace BuiltinActions {

ActionResult dailyNote(const QDateTime& now = QDateTime::currentDateTime());
ActionResult meetingNote(const QString& title, const QString& attendees,
                         const QDateTime& now = QDateTime::currentDateTime());
// transcript: the clipboard's text.
ActionResult voiceToNote(const QString& transcript, const QDateTime& now = QDateTime::currentDateTime());
// Checks and completes the front matter of the front note in its turn (after what was
// typed into it before, once its text is in); answered then.
QFuture<ActionResult> frontmatterValidator(const QDateTime& now = QDateTime::currentDateTime());
// targetPath empty: the front document's name with ".pdf" in defaultPdfFolder().
QFuture<ActionResult> currentPDF(const QString& targetPath);
// The desktop folder the XDG user dirs name when it exists, else the home folder.
QString defaultPdfFolder();
QFuture<ActionResult> batchPDF(const QString& source, const QString& target);
ActionResult weeklyStats(const QDateTime& now = QDateTime::currentDateTime());
QFuture<ActionResult> mirrorSync();

// The note name a transcript gets: its first five blank-separated words, slugified, at
// most 60 characters; "voice-note" when nothing is left; ".md" appended.
QString voiceNoteName(const QString& transcript);
// The meeting note's text; the title and attendees go into the front matter as YAML
// scalars (quoted when they would not read back as written).
QString meetingContent(const QString& title, const QString& attendees, const QString& date);

} // namespace BuiltinActions
