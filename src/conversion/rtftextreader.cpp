#include "rtftextreader.h"

#include <QHash>
#include <QList>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <utility>

namespace RtfTextReader {

namespace {

// Open groups sit in a list, not on the call stack; the bound limits what a file of nothing but
// opening braces can use up. 512 open groups are accepted, and one more refuses the file.
constexpr int maxGroupDepth = 512;
constexpr int maxWordLength = 32;
// Ten digits make at most 9,999,999,999, which qint64 holds easily, so adding up a parameter
// cannot overflow.
constexpr int maxParameterDigits = 10;
constexpr int defaultFontSize = 24; // half-points: 12 points

// Windows-1252 between 0x80 and 0x9F; the other bytes are Latin-1. 0 marks the five
// unassigned bytes, which come out as U+FFFD.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

QString decodeCp1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, 0x80 and above would be negative and miss the range test. Bytes
        // 0x80 to 0x9F become table indexes 0 to 31.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0) {
            const char16_t mapped = cp1252High[byte - 0x80];
            out += mapped ? QChar(mapped) : QChar(QChar::ReplacementCharacter);
        } else {
            out += QChar(byte);
        }
    }
    return out;
}

// Eight-bit text in a Windows code page other than 1252, through the C library's
// converters. One converter per document, opened on first use.
class CodePageDecoder {
public:
    CodePageDecoder() = default;
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;
    ~CodePageDecoder() { close(); }

    // Nothing when the C library does not know the code page.
    std::optional<QString> decode(const QByteArray& bytes, int codePage)
    {
        // The code page is remembered even when opening fails, so an unknown one is not tried
        // again for every piece of text.
        if (codePage != m_codePage) {
            close();
            m_codePage = codePage;
            const QByteArray name = "CP" + QByteArray::number(codePage);
            m_converter = iconv_open("UTF-8", name.constData());
        }
        if (m_converter == invalid())
            return std::nullopt;
        // A call without buffers puts the converter back into its initial state, so nothing left
        // from earlier bytes affects these.
        iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
        QByteArray input = bytes;
        QByteArray output;
        char* in = input.data();
        std::size_t inLeft = std::size_t(input.size());
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t done = iconv(m_converter, &in, &inLeft, &out, &outLeft);
            output.append(buffer, qsizetype(sizeof buffer - outLeft));
            // E2BIG only says that the output buffer is full; the loop goes on with the rest.
            // After any other error the input stands at the offending byte, which is replaced and
            // stepped over, as the loop would otherwise never end.
            if (done == std::size_t(-1) && errno != E2BIG) {
                // A byte the code page does not define, or a sequence cut short.
                output.append("\xEF\xBF\xBD");
                ++in;
                --inLeft;
                iconv(m_converter, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return QString::fromUtf8(output);
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    void close()
    {
        if (m_converter != invalid())
            iconv_close(m_converter);
        m_converter = invalid();
    }

    int m_codePage = 0;
    iconv_t m_converter = invalid();
};

// Control words whose groups hold no document text.
bool isSkippedDestination(const QByteArray& word)
{
    // The match is exact, case included. A field's instruction is listed but its result is not, so
    // a link keeps its visible text.
    static const QList<QByteArray> words = {
        "fonttbl",
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "object",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "fldinst",
        "xe",
        "tc",
        "themedata",
        "colorschememapping",
        "latentstyles",
        "datastore",
        "listtable",
        "listoverridetable",
        "revtbl",
        "rsidtbl",
        "generator",
        "filetbl",
        "nonshppict",
        "pgdsctbl",
        "expandedcolortbl",
        "xmlnstbl",
        "listtext",
        "pntext",
        "bkmkstart",
        "bkmkend",
        "operator",
        "author",
        "title",
        "subject",
        "keywords",
        "comment",
        "doccomm",
        "private",
        "userprops",
        "template",
        "mmathPr",
        "wgrffmtfilter",
        "shpinst",
        "sp",
        "atnid",
        "atnauthor",
    };
    return words.contains(word);
}

QChar symbolFor(const QByteArray& word)
{
    static const QHash<QByteArray, char16_t> symbols = {
        {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
        {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
        {"enspace", 0x2002}, {"qmspace", 0x2005},   {"tab", u'\t'},        {"line", 0x2028},
        {"par", u'\n'},      {"sect", u'\n'},       {"cell", u'\n'},       {"nestcell", u'\n'},
    };
    // A null character means that the word is no symbol; controlWord() tests for it.
    return QChar(symbols.value(word, 0));
}

// What a group inherits from the one around it and gives back at its end. Because skipped is
// copied too, everything nested in a skipped group is skipped.
struct GroupState {
    int fontSize = defaultFontSize;
    int unicodeSkip = 1;
    bool skipped = false;
};

// Refers to the caller's bytes, which must outlive it, and serves for one run, since run() moves
// the text out.
class Parser {
public:
    explicit Parser(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    std::optional<AttributedText> run()
    {
        const qsizetype size = m_bytes.size();
        qsizetype at = 0;
        while (at < size) {
            const char c = m_bytes[at];
            if (c == '{') {
                // Gathered bytes belong to the group that is being left or interrupted, so they go
                // out before the state changes.
                flush();
                if (m_stack.size() >= maxGroupDepth)
                    return std::nullopt;
                m_stack.append(m_state);
                m_pendingSkip = 0;
                ++at;
            } else if (c == '}') {
                flush();
                if (m_stack.isEmpty())
                    break;
                m_state = m_stack.takeLast();
                m_pendingSkip = 0;
                ++at;
                // The document's outermost group has ended.
                if (m_stack.isEmpty())
                    break;
            } else if (c == '\\') {
                at = control(at + 1);
            } else if (c == '\r' || c == '\n') {
                // Bare line ends only lay out the file; paragraphs end with \par or an escaped
                // line end.
                ++at;
            } else {
                textByte(c);
                ++at;
            }
        }
        // A file cut off inside a group still gives the text read so far.
        flush();
        return std::move(m_text);
    }

private:
    // Reads the control word or symbol after a backslash; returns where reading goes on.
    qsizetype control(qsizetype at)
    {
        const qsizetype size = m_bytes.size();
        if (at >= size)
            return at;
        const char c = m_bytes[at];
        if (std::isalpha(static_cast<unsigned char>(c))) {
            const qsizetype start = at;
            while (at < size && std::isalpha(static_cast<unsigned char>(m_bytes[at])) && at - start < maxWordLength)
                ++at;
            const QByteArray word = m_bytes.mid(start, at - start);
            // Letters beyond the longest known word belong to no control word: skip them.
            while (at < size && std::isalpha(static_cast<unsigned char>(m_bytes[at])))
                ++at;
            std::optional<qint64> parameter;
            bool negative = false;
            if (at < size && m_bytes[at] == '-') {
                negative = true;
                ++at;
            }
            int digits = 0;
            qint64 value = 0;
            while (at < size && std::isdigit(static_cast<unsigned char>(m_bytes[at]))) {
                // Further digits are read past but not added, so they do not turn up as text.
                if (digits < maxParameterDigits)
                    value = value * 10 + (m_bytes[at] - '0');
                ++digits;
                ++at;
            }
            if (digits > 0)
                parameter = negative ? -value : value;
            // One space ends a control word and belongs to it; a second one is text.
            if (at < size && m_bytes[at] == ' ')
                ++at;
            return controlWord(word, parameter, at);
        }
        switch (c) {
        case '\'': {
            if (at + 2 < size) {
                bool ok = false;
                const int byte = m_bytes.mid(at + 1, 2).toInt(&ok, 16);
                if (ok && !consumeSkip() && !m_state.skipped)
                    m_pendingBytes.append(char(byte));
                return std::min(at + 3, size);
            }
            return size;
        }
        case '*':
            // An optional destination: skipped unless this reader knows it, and it knows
            // none of them.
            m_state.skipped = true;
            return at + 1;
        case '\\':
        case '{':
        case '}': literal(QChar(QLatin1Char(c))); return at + 1;
        case '~': literal(QChar(0x00A0)); return at + 1;
        case '_': literal(QChar(0x2011)); return at + 1;
        case '\r':
        // An escaped line end means the same as \par.
        case '\n': literal(QChar(u'\n')); return at + 1;
        default:
            // "\-" (optional hyphen) and unknown symbols add nothing.
            consumeSkip();
            return at + 1;
        }
    }

    qsizetype controlWord(const QByteArray& word, std::optional<qint64> parameter, qsizetype at)
    {
        // Text gathered before a control word keeps the font it was written in.
        flush();
        // Handled before the skip count and in skipped groups too, because the raw data may
        // contain braces and backslashes that would upset the grouping. The length is held between
        // 0 and the end of the file.
        if (word == "bin") {
            // Binary data of the given length follows; it is never text.
            const qint64 length = std::max<qint64>(0, parameter.value_or(0));
            return qsizetype(std::min<qint64>(m_bytes.size(), at + length));
        }
        if (word == "u") {
            if (parameter && !m_state.skipped) {
                // The parameter is a signed 16-bit number, so upper values arrive negative: -3913
                // + 65536 = 61623, which is U+F0B7. A character beyond U+FFFF comes as two such
                // words, one for each surrogate.
                qint64 value = *parameter;
                if (value < 0)
                    value += 65536;
                if (value >= 0 && value <= 0xFFFF)
                    appendText(QString(QChar(char16_t(value))));
            }
            m_pendingSkip = m_state.unicodeSkip;
            return at;
        }
        if (consumeSkip())
            return at;
        if (word == "uc") {
            m_state.unicodeSkip = int(std::clamp<qint64>(parameter.value_or(1), 0, 16));
        } else if (word == "fs") {
            // In half-points; zero, negative and oversized values fall back to the default instead
            // of keeping the size before.
            const qint64 size = parameter.value_or(defaultFontSize);
            m_state.fontSize = size > 0 && size <= 3276 ? int(size) : defaultFontSize;
        } else if (word == "plain") {
            m_state.fontSize = defaultFontSize;
        } else if (word == "ansicpg") {
            // A value out of range leaves the code page as it was. Bytes gathered earlier were
            // already decoded with the old one by the flush above.
            if (parameter && *parameter > 0 && *parameter < 100000)
                m_codePage = int(*parameter);
        } else if (isSkippedDestination(word)) {
            // Lasts until the closing brace of the group brings the saved state back.
            m_state.skipped = true;
        } else if (const QChar symbol = symbolFor(word); !symbol.isNull()) {
            literal(symbol);
        }
        return at;
    }

    // Whether the character just read stands in for a preceding \u and is dropped.
    bool consumeSkip()
    {
        if (m_pendingSkip <= 0)
            return false;
        --m_pendingSkip;
        return true;
    }

    void textByte(char c)
    {
        if (consumeSkip() || m_state.skipped)
            return;
        if (static_cast<unsigned char>(c) < 0x80) {
            // Earlier eight-bit bytes come first in the text, so they are decoded before this
            // character is added.
            flush();
            appendText(QString(QChar(QLatin1Char(c))));
        } else {
            m_pendingBytes.append(c);
        }
    }

    void literal(QChar c)
    {
        if (consumeSkip() || m_state.skipped)
            return;
        flush();
        appendText(QString(c));
    }

    // Decodes the eight-bit bytes gathered so far (a character of a multi-byte code page
    // arrives as several \' escapes).
    void flush()
    {
        if (m_pendingBytes.isEmpty())
            return;
        // Code page 65001 is UTF-8 and goes through Qt, 1252 through the table here and the rest
        // through the C library. A code page the C library does not know is read as 1252, so the
        // text is not lost.
        const QByteArray bytes = std::exchange(m_pendingBytes, {});
        std::optional<QString> text;
        if (m_codePage == 65001) {
            text = QString::fromUtf8(bytes);
        } else if (m_codePage != 1252) {
            text = m_decoder.decode(bytes, m_codePage);
        }
        appendText(text ? *text : decodeCp1252(bytes));
    }

    // Uses the font size of this moment, in points: 36 half-points become 18.0. Callers therefore
    // flush before they change the state.
    void appendText(const QString& text) { m_text.append(text, m_state.fontSize / 2.0); }

    const QByteArray& m_bytes;
    QList<GroupState> m_stack;
    GroupState m_state;
    int m_pendingSkip = 0;
    int m_codePage = 1252;
    QByteArray m_pendingBytes;
    CodePageDecoder m_decoder;
    AttributedText m_text;
};

} // namespace

std::optional<AttributedText> read(const QByteArray& bytes)
{
    // The signature has to be at the very start; even a space before it refuses the file.
    if (!bytes.startsWith("{\\rtf"))
        return std::nullopt;
    return Parser(bytes).run();
}

} // namespace RtfTextReader
