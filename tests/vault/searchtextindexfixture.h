#pragma once

// What the tests of the search's text index share: a generated vault, the needles the
// index is asked for, and a plain scan of the notes' current texts, written here as the
// search is defined, that the index's answers are held against.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>
#include <numeric>
#include <unordered_map>

#include "foundation/textrules.h"
#include "referencefold.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "vault/canonicalmatch.h"
#include "vault/searchindex.h"
#include "vault/trigramindex.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace searchtextindexfixture {

struct Note {
    QString relativePath;
    QString title;
    QString text;
};

// A vault of count notes, the same for the same count: nested folders, titles and texts
// of plain, accented (composed and decomposed), Greek and emoji words.
inline QList<Note> generatedNotes(int count)
{
    static const QStringList words{
        u"garden"_qs,
        u"lantern"_qs,
        u"plant"_qs,
        u"internal"_qs,
        u"kernel"_qs,
        u"harbour"_qs,
        u"\u00dcbersicht"_qs,
        u"caf\u00e9"_qs,
        u"cafe\u0301"_qs,
        u"na\u00efve"_qs,
        u"\u03b1\u03b8\u03ae\u03bd\u03b1"_qs,
        u"\U0001F44D\U0001F3FD"_qs,
        u"the"_qs,
        u"of"_qs,
        u"a"_qs,
        u"Meeting"_qs,
        u"DRAFT"_qs,
        u"la"_qs,
        u"[[Link]]"_qs,
        u"stra\u00dfe"_qs,
        // Words that full case folding makes longer: a ligature, a capital sharp s.
        u"\ufb01le"_qs,
        u"GRO\u1e9eE"_qs,
        // Greek words ending in ς, in small letters and capitals; a Bengali word with a
        // vowel sign after its stem, a Persian one with a non-joiner after it.
        u"\u03cc\u03c0\u03c9\u03c2"_qs,
        u"\u03a4\u039f\u03a5\u03a3"_qs,
        u"\u09ad\u09b2\u09cd\u099f\u09c7\u09b0"_qs,
        u"\u0641\u0631\u0645\u0627\u0646\u200c\u0647\u0627"_qs,
    };
    static const QStringList folders{QString(), u"projects/"_qs, u"archive/2024/"_qs, u"Caf\u00e9 notes/"_qs};
    QList<Note> notes;
    quint64 state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state](int below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % quint64(below));
    };
    for (int i = 0; i < count; ++i) {
        Note note;
        const QString titleWord = i % 7 == 0 ? u"Kernel"_qs : i % 11 == 0 ? u"Titleonly"_qs : u"Note"_qs;
        note.title = u"%1 %2"_qs.arg(titleWord).arg(i);
        note.relativePath = folders[i % folders.size()] + u"n%1.md"_qs.arg(i, 4, 10, QChar(u'0'));
        QStringList text;
        const int length = 5 + next(200);
        for (int w = 0; w < length; ++w)
            text << words[next(words.size())];
        if (i % 50 == 3)
            text << u"zephyrquill"_qs;
        note.text = text.join(next(9) == 0 ? u"\n"_qs : u" "_qs);
        notes << note;
    }
    return notes;
}

// The notes as the search sees them: title, path and text folded.
struct FoldedNote {
    QString relativePath;
    QByteArray title;
    QByteArray path;
    QByteArray text;
};

inline QList<FoldedNote> folded(const QList<Note>& notes)
{
    QList<FoldedNote> list;
    for (const Note& note : notes)
        list.append({note.relativePath, CanonicalMatch::foldedUtf8(note.title),
                     CanonicalMatch::foldedUtf8(note.relativePath), CanonicalMatch::foldedUtf8(note.text)});
    return list;
}

inline QList<std::pair<QString, int>> plainScan(const QList<FoldedNote>& notes, const QString& query, qsizetype limit)
{
    // Folded as the texts are: full case folding, composed.
    const QByteArray needle = ReferenceFold::folded(TextRules::trimmedWhitespaceAndNewlines(query)).toUtf8();
    QList<std::pair<QString, int>> hits;
    if (needle.isEmpty())
        return hits;
    for (const FoldedNote& note : notes) {
        int score = 0;
        if (CanonicalMatch::containsUtf8(note.title, needle))
            score += 10;
        if (CanonicalMatch::containsUtf8(note.path, needle))
            score += 6;
        if (CanonicalMatch::containsUtf8(note.text, needle))
            score += 1;
        if (score > 0)
            hits.append({note.relativePath, score});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (hits.size() > limit)
        hits.resize(qMax<qsizetype>(0, limit));
    return hits;
}

inline QList<std::pair<QString, int>> answered(const QList<SearchHit>& hits)
{
    QList<std::pair<QString, int>> list;
    for (const SearchHit& hit : hits)
        list.append({hit.ref.relativePath, hit.score});
    return list;
}

inline const QStringList needles{
    u"\u038c\u03a0\u03a9\u03a3"_qs,
    u"\u03c4\u03bf\u03c5\u03c2"_qs,
    u"\u09ad\u09b2\u09cd\u099f"_qs,
    u"\u0641\u0631\u0645\u0627\u0646"_qs,
    u"a"_qs,
    u"la"_qs,
    u"\u00e9"_qs,
    u"lantern"_qs,
    u"LANTERN "_qs,
    u"garden plant"_qs,
    u"\u00fcbersicht"_qs,
    u"CAFE\u0301"_qs,
    u"caf\u00e9 notes"_qs,
    u"\u0391\u0398\u0389\u039d\u0391"_qs,
    u"\U0001F44D"_qs,
    u"\U0001F44D\U0001F3FD"_qs,
    u"zephyrquill"_qs,
    u"absentword"_qs,
    u"titleonly"_qs,
    u"archive/2024"_qs,
    u"n0042"_qs,
    u"kernel"_qs,
    u"ntern"_qs,
    u"[[link]]"_qs,
    u"e"_qs,
    u"stra\u00dfe"_qs,
    u"STRASSE"_qs,
    u"ss"_qs,
    u"file"_qs,
    u"\ufb01le"_qs,
    u"gro\u00dfe"_qs,
    u"md"_qs,
    u".md"_qs,
    u"the lantern of"_qs,
};
inline const QList<qsizetype> limits{1000, 100, 3, 0};

// Compares the index's answers with the plain scan of notes for every needle and limit.
inline void compareAll(SearchIndex& index, const QList<Note>& plainNotes, const char* when)
{
    const QList<FoldedNote> notes = folded(plainNotes);
    for (const QString& needle : needles) {
        for (const qsizetype limit : limits) {
            const auto expected = plainScan(notes, needle, limit);
            const auto actual = answered(index.query(needle, limit));
            if (actual != expected) {
                QString detail = u"%1: needle \"%2\", limit %3: %4 hits, expected %5"_qs.arg(QString::fromLatin1(when))
                                     .arg(needle)
                                     .arg(limit)
                                     .arg(actual.size())
                                     .arg(expected.size());
                for (qsizetype i = 0; i < qMin(actual.size(), expected.size()); ++i) {
                    if (actual[i] != expected[i]) {
                        detail += u"; first difference at %1: %2 (%3) against %4 (%5)"_qs.arg(i)
                                      .arg(actual[i].first)
                                      .arg(actual[i].second)
                                      .arg(expected[i].first)
                                      .arg(expected[i].second);
                        break;
                    }
                }
                QFAIL(qPrintable(detail));
            }
        }
    }
}

// Writes notes under root and gives their references, in note order.
inline QList<VaultNoteRef> written(const QString& root, const QList<Note>& notes)
{
    QList<VaultNoteRef> refs;
    for (const Note& note : notes) {
        const QString path = root + u'/' + note.relativePath;
        if (!TestFiles::writeFile(path, note.text.toUtf8()))
            qFatal("cannot write %s", qPrintable(path));
        refs << VaultNoteRef{u"path:"_qs + note.relativePath, note.title, note.relativePath, path};
    }
    return refs;
}

// References of notes that are not on disk: their texts are stored in the cache.
inline QList<VaultNoteRef> stored(SearchIndex& index, const QString& root, const QList<Note>& notes)
{
    QList<VaultNoteRef> refs;
    for (const Note& note : notes) {
        const QString path = root + u'/' + note.relativePath;
        index.storeBody(path, SearchIndex::FileStamp{1, note.text.size()}, note.text);
        refs << VaultNoteRef{u"path:"_qs + note.relativePath, note.title, note.relativePath, path};
    }
    return refs;
}

} // namespace searchtextindexfixture
