/*
 * Finds objects in a PDF through its cross-reference table, reads the glyphs its pages draw, and
 * writes the file again with some objects exchanged. Reading starts at the number after the last
 * "startxref", which leads to the table and so to each object's offset; the lookups go through
 * those offsets and match exact text rather than parse PDF in general. Page content is inflated
 * once, kept, and split into tokens to give the glyphs with the place of their lines. Edits to
 * those lines become replacements of whole stream objects, and the writer then shifts the table's
 * offsets to match. Anything that does not match the expected layout ends in an empty result.
 * Results are mostly views into the caller's bytes, which must stay alive and unchanged.
 */
#include "qtpdffile.h"

#include <algorithm>
#include <functional>
#include <map>

namespace mdfmt {

namespace {

bool startsWithAt(std::string_view text, std::size_t at, std::string_view prefix)
{
    // The bound comes first because substr throws when the position lies past the end; a position
    // equal to the size is allowed and matches only an empty prefix.
    return at <= text.size() && text.substr(at).starts_with(prefix);
}

// An entry is ten digits of offset, a space, five digits of generation, a space, "n" or "f", a
// space and a line break: 20 bytes. The fixed length lets the entry of object N be found by
// multiplication.
constexpr std::size_t entryLength = 20;
constexpr std::size_t offsetDigits = 10;

// These characters end a name, number or operator even with no space between, so "/F7<0024>" is
// split into two tokens.
bool isContentDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/'
        || c == '%';
}

// The null byte counts as white space in PDF content, along with the usual blanks.
bool isContentSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The text objects of a page's content, each glyph with the font object it is drawn in
// (fonts by their resource names); false when the content holds what Qt does not write
// (an inline image), which could not be read safely.
bool collectTextObjects(std::size_t number, std::string_view content,
                        const std::map<std::string, std::size_t, std::less<>>& fonts,
                        std::vector<QtPdfFile::TextObject>& objects)
{
    // The glyph's line "x y Td <code> Tj": where it starts, and x and y.
    struct Move {
        // Holds the last Td for the operator that comes straight after it. Every other operator
        // clears the flag, so a glyph cannot take the place of an older move.
        bool valid = false;
        std::size_t start = 0;
        double x = 0;
        double y = 0;
    } move;
    // QByteArray reads numbers in the C locale, so a decimal point is understood whatever the
    // user's settings are.
    const auto parsed = [](std::string_view token) -> std::optional<double> {
        bool ok = false;
        const double value = QByteArray(token.data(), qsizetype(token.size())).toDouble(&ok);
        return ok ? std::optional(value) : std::nullopt;
    };
    std::vector<std::string_view> operands;
    std::optional<std::size_t> font;
    double size = 0;
    bool inText = false;
    std::size_t at = 0;
    while (at < content.size()) {
        const char c = content[at];
        if (isContentSpace(c)) {
            ++at;
        } else if (c == '%') {
            // A comment runs to the end of its line; with no line break left, the search gives
            // npos and the minimum takes it to the end of the content.
            at = std::min(content.find_first_of("\r\n", at), content.size());
        } else if (c == '(') {
            // Parentheses may nest in a literal string, and a backslash takes the next character
            // out of the count: "(a\)b(c))" ends at its last parenthesis.
            int depth = 0;
            for (; at < content.size(); ++at) {
                if (content[at] == '\\')
                    ++at;
                else if (content[at] == '(')
                    ++depth;
                else if (content[at] == ')' && --depth == 0)
                    break;
            }
            // The string's text is dropped, but an operand must still stand in its place.
            // hexUnits() refuses "()", so a Tj with a literal string adds no glyph.
            operands.push_back("()");
            ++at;
        } else if (c == '<' && at + 1 < content.size() && content[at + 1] != '<') {
            // The brackets stay in the operand because hexUnits() checks for them. Without a
            // closing ">" the rest of the content is taken, which keeps the scan moving forward.
            const std::size_t end = std::min(content.find('>', at), content.size() - 1);
            operands.push_back(content.substr(at, end + 1 - at));
            at = end + 1;
        } else if (c == '<' || c == '>') {
            // The marks of a dictionary, "<<" and ">>", are taken as one operand of two
            // characters, so that "<<" is not read as the start of a hex string.
            operands.push_back(content.substr(at, 2));
            at += 2;
        } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
            operands.push_back(content.substr(at++, 1));
        } else {
            // The search starts one character on, so the slash of a name stays part of its token.
            std::size_t end = at + 1;
            while (end < content.size() && !isContentSpace(content[end]) && !isContentDelimiter(content[end]))
                ++end;
            const std::string_view token = content.substr(at, end - at);
            at = end;
            // Names and numbers are operands and wait for their operator; a token with any other
            // first character is handled as an operator and ends the list of operands.
            if (c == '/' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) {
                operands.push_back(token);
                continue;
            }
            // The bytes of an inline image follow its operators unescaped and could look like text
            // operators, so the whole content is given up.
            if (token == "BI")
                return false;
            if (token == "BT") {
                objects.emplace_back();
                inText = true;
            } else if (token == "ET") {
                inText = false;
            } else if (token == "Tf" && operands.size() >= 2 && operands[operands.size() - 2].starts_with('/')) {
                // The map holds names without the slash. A name it lacks leaves no font set, and
                // the glyphs that follow are passed over until a Tf names a known one.
                const auto named = fonts.find(operands[operands.size() - 2].substr(1));
                font = named == fonts.end() ? std::nullopt : std::optional(named->second);
                size = parsed(operands.back()).value_or(0);
            } else if (token == "Td" && operands.size() == 2) {
                const std::optional<double> x = parsed(operands[0]);
                const std::optional<double> y = parsed(operands[1]);
                const std::size_t start = std::size_t(operands[0].data() - content.data());
                // The move counts only when its first number begins a line, since the range from
                // there to the end of Tj is later replaced as a whole line.
                move = Move{x && y && (start == 0 || content[start - 1] == '\n'), start, x.value_or(0), y.value_or(0)};
                operands.clear();
                // Skips the reset at the end of the loop body, so the move lives on for exactly
                // one more operator, the Tj expected next.
                continue;
            } else if (token == "Tj" && inText && font && !operands.empty()) {
                if (const std::optional<std::u16string> codes = QtPdfFile::hexUnits(operands.back())) {
                    // Each code is first recorded without a place. A string of several codes stays
                    // so, because one move tells only where the first of them starts.
                    for (const char16_t code : *codes)
                        objects.back().push_back({*font, code, 0, 0, 0, 0, 0, size});
                    const bool ownLine = at == content.size() || content[at] == '\n';
                    // In "10 0 Td <0024> Tj" with a line break after it, the glyph just added is
                    // written over with its place: the range runs from the "1" to just after "Tj",
                    // without the line break.
                    if (move.valid && codes->size() == 1 && ownLine)
                        objects.back().back() = {*font, codes->front(), number, move.start, at, move.x, move.y, size};
                }
            }
            move.valid = false;
            operands.clear();
        }
    }
    return true;
}

} // namespace

QtPdfFile::QtPdfFile(std::string_view pdf)
    : m_pdf(pdf)
{
}

// Counts brackets, because the array holds inner lists: in "/W [0 [600 621]\n]" the depth goes 1,
// 2, 1, 0, and the last bracket is the one wanted. Both positions count from the start of the text
// given; an array that never closes gives nothing.
std::optional<std::pair<std::size_t, std::size_t>> QtPdfFile::widthArray(std::string_view cidFont)
{
    const std::size_t open = cidFont.find("/W [");
    if (open == std::string_view::npos)
        return std::nullopt;
    int depth = 0;
    for (std::size_t close = open + 3; close < cidFont.size(); ++close) {
        if (cidFont[close] == '[')
            ++depth;
        else if (cidFont[close] == ']' && --depth == 0)
            return std::pair{open + 4, close};
    }
    return std::nullopt;
}

// Splits the text into words first and then reads them as runs. "0 [600 621] 5 7 500" gives 600
// for code 0, 621 for code 1, and 500 for codes 5, 6 and 7. The widths are views into the array's
// text, so that text must outlive the map.
std::optional<std::map<std::size_t, std::string_view>> QtPdfFile::widths(std::string_view array)
{
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < array.size();) {
        const char c = array[at];
        if (c == '[' || c == ']') {
            words.push_back(array.substr(at++, 1));
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++at;
        } else {
            const std::size_t end = std::min(array.find_first_of(" \n\r\t[]", at), array.size());
            words.push_back(array.substr(at, end - at));
            at = end;
        }
    }
    std::map<std::size_t, std::string_view> widths;
    const auto code = [](std::string_view word) -> std::optional<std::size_t> {
        // The number must fill the whole word and fit 16 bits, as the codes from hexUnits() do.
        // This also bounds the loop over a "first last" run.
        const auto number = numberAt(word, 0);
        if (!number || number->second != word.size() || number->first > 0xFFFF)
            return std::nullopt;
        return number->first;
    };
    for (std::size_t at = 0; at < words.size();) {
        const std::optional<std::size_t> first = code(words[at]);
        if (!first || at + 1 >= words.size())
            return std::nullopt;
        if (words[at + 1] == "[") {
            std::size_t next = *first;
            // Each width goes to the next code after the first. An empty list adds nothing, and a
            // code given twice keeps the later width.
            for (at += 2; at < words.size() && words[at] != "]"; ++at) {
                if (next > 0xFFFF || words[at] == "[")
                    return std::nullopt;
                widths[next++] = words[at];
            }
            if (at == words.size())
                return std::nullopt;
            ++at;
        } else {
            // Three words are needed here: first code, last code and one width for both ends and
            // all between. A reversed run, or a bracket where the width should stand, refuses the
            // whole array.
            const std::optional<std::size_t> last = code(words[at + 1]);
            if (!last || *last < *first || at + 2 >= words.size() || words[at + 2] == "[" || words[at + 2] == "]")
                return std::nullopt;
            for (std::size_t each = *first; each <= *last; ++each)
                widths[each] = words[at + 2];
            at += 3;
        }
    }
    return widths;
}

// The result is a view into the font's text, or a literal where no plain decimal number follows
// the key. From "/DW 600" it is "600", the three characters after the key.
std::string_view QtPdfFile::defaultWidth(std::string_view cidFont)
{
    constexpr std::string_view key = "/DW ";
    const std::size_t at = cidFont.find(key);
    const auto value = at == std::string_view::npos ? std::nullopt : numberAt(cidFont, at + key.size());
    if (!value)
        return "1000";
    return cidFont.substr(at + key.size(), value->second - at - key.size());
}

std::optional<std::string> QtPdfFile::withEdits(std::string_view content, const LineEdits& edits)
{
    std::string written;
    written.reserve(content.size() + content.size() / 8);
    std::size_t at = 0;
    for (const auto& [start, edit] : edits) {
        // The map gives the edits by rising start, so comparing with the end of the last one finds
        // any overlap. Edits may touch, and one that ends where it starts inserts its text.
        if (start < at || edit.first < start || edit.first > content.size())
            return std::nullopt;
        written.append(content.substr(at, start - at));
        written += edit.second;
        // Goes on after the replaced bytes: with "abcdef" and an edit from 1 to 3 that puts "X",
        // the result is "aXdef".
        at = edit.first;
    }
    written.append(content.substr(at));
    return written;
}

// The edits' positions count in the inflated content, the same as lineStart and lineEnd of a
// glyph, while the replacement's range counts in the file. The result is meant for withReplaced().
// One content that fails drops the whole result, so no page is changed without the others.
std::optional<std::vector<QtPdfFile::Replacement>>
QtPdfFile::editedContents(const std::map<std::size_t, LineEdits>& edits) const
{
    std::vector<Replacement> replacements;
    for (const auto& [content, lines] : edits) {
        // A reference is enough here: the cache is a std::map, whose values stay where they are
        // when others are added.
        const std::optional<QByteArray>& data = streamData(content);
        const auto range = streamObjectRange(content);
        if (!data || !range)
            return std::nullopt;
        const std::optional<std::string> written =
            withEdits(std::string_view(data->constData(), std::size_t(data->size())), lines);
        if (!written)
            return std::nullopt;
        replacements.push_back({range->first, range->second, compressedStreamObject(content, *written)});
    }
    return replacements;
}

// Takes at most 16 digits, which fit a 64-bit size without overflow; a 17th digit gives nothing
// rather than a number cut short. A position past the end also gives nothing. From "12 0 R" at 0
// come 12 and 2, the position after the digits.
std::optional<std::pair<std::size_t, std::size_t>> QtPdfFile::numberAt(std::string_view text, std::size_t at)
{
    std::size_t end = at;
    std::size_t value = 0;
    while (end < text.size() && end - at < 16 && text[end] >= '0' && text[end] <= '9')
        value = value * 10 + std::size_t(text[end++] - '0');
    if (end == at || (end < text.size() && text[end] >= '0' && text[end] <= '9'))
        return std::nullopt;
    return std::pair{value, end};
}

std::optional<std::u16string> QtPdfFile::hexUnits(std::string_view token)
{
    // The smallest string accepted is one unit with its brackets, "<0024>" with six characters. An
    // empty string, spaces inside it or a count of digits not divisible by four are refused.
    if (token.size() < 6 || token.front() != '<' || token.back() != '>' || (token.size() - 2) % 4 != 0)
        return std::nullopt;
    std::u16string units;
    for (std::size_t at = 1; at + 1 < token.size(); at += 4) {
        char16_t unit = 0;
        for (std::size_t digit = at; digit < at + 4; ++digit) {
            const char c = token[digit];
            const int value = c >= '0' && c <= '9' ? c - '0'
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                                                   : -1;
            if (value < 0)
                return std::nullopt;
            // Each digit moves the earlier ones up by four bits, so "0024" goes 0, 0, 2, 0x24.
            unit = char16_t(unit * 16 + value);
        }
        units += unit;
    }
    return units;
}

// Qt ends the file with one cross-reference section from object 0, entries of 20 bytes,
// the trailer and "startxref".
std::optional<QtPdfFile> QtPdfFile::read(std::string_view pdf)
{
    constexpr std::string_view startMarker = "\nstartxref\n";
    // Searches from the end, because the same words could also stand earlier, inside a stream's
    // data.
    const std::size_t marker = pdf.rfind(startMarker);
    if (marker == std::string_view::npos)
        return std::nullopt;
    QtPdfFile file(pdf);
    file.m_startNumber = marker + startMarker.size();
    const auto start = numberAt(pdf, file.m_startNumber);
    if (!start || !startsWithAt(pdf, start->first, "xref\n0 "))
        return std::nullopt;
    file.m_tableStart = start->first;
    file.m_startNumberEnd = start->second;
    // The seven characters skipped are "xref", its line break, and "0 ", the first object number,
    // which were matched above.
    const auto count = numberAt(pdf, file.m_tableStart + 7);
    // No file can hold more entries than its size divided by 20, so a wild count is refused before
    // it is multiplied or used to walk the table.
    if (!count || !startsWithAt(pdf, count->second, "\n") || count->first > pdf.size() / entryLength)
        return std::nullopt;
    file.m_entriesStart = count->second + 1;
    file.m_entriesEnd = file.m_entriesStart + count->first * entryLength;
    // The trailer lies between the entries and the number after "startxref"; withReplaced()
    // subtracts these two positions and relies on this order.
    if (file.m_entriesEnd > file.m_startNumber)
        return std::nullopt;
    for (std::size_t entry = file.m_entriesStart; entry < file.m_entriesEnd; entry += entryLength) {
        const std::string_view text = pdf.substr(entry, entryLength);
        const auto offset = numberAt(text, 0);
        // All ten offset digits must be there, as the writer later overwrites exactly those ten
        // and copies the other ten bytes of the entry.
        if (!offset || offset->second != offsetDigits || text[10] != ' ' || text[16] != ' ' || text[18] != ' '
            || text[19] != '\n' || (text[17] != 'n' && text[17] != 'f'))
            return std::nullopt;
        // A free entry is kept as an empty slot, so that the index in this list remains the
        // object's number.
        file.m_offsets.push_back(text[17] == 'n' ? std::optional(offset->first) : std::nullopt);
    }
    return file;
}

// The offset is trusted only if "N 0 obj" really stands there. The view returned starts after that
// line and is part of the file's bytes, which lets callers work out its position by subtracting
// pointers.
std::optional<std::string_view> QtPdfFile::dictionary(std::size_t number) const
{
    if (number >= m_offsets.size() || !m_offsets[number])
        return std::nullopt;
    const std::string head = std::to_string(number) + " 0 obj\n";
    const std::size_t start = *m_offsets[number];
    if (!startsWithAt(m_pdf, start, head))
        return std::nullopt;
    // Qt's dictionaries are small; a stream's data is not searched.
    const std::string_view window = m_pdf.substr(start, std::size_t(1) << 20);
    // Whichever comes first ends the value. Before "\nstream\n" the view stops ahead of the line
    // break, and before "endobj" it includes it; streamPlace() and objectRange() count on this
    // difference.
    const std::size_t end = std::min(window.find("\nstream\n"), window.find("endobj"));
    if (end == std::string_view::npos)
        return std::nullopt;
    return window.substr(head.size(), end - head.size());
}

// The key must include whatever stands before the number, such as the space in "/Contents ", as no
// blanks are skipped. The first match counts, and only generation 0 is accepted.
std::optional<std::size_t> QtPdfFile::reference(std::string_view dictionary, std::string_view key)
{
    const std::size_t at = dictionary.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto number = numberAt(dictionary, at + key.size());
    if (!number || !startsWithAt(dictionary, number->second, " 0 R"))
        return std::nullopt;
    return number->first;
}

std::optional<QtPdfFile::StreamPlace> QtPdfFile::streamPlace(std::size_t number) const
{
    const std::optional<std::string_view> head = dictionary(number);
    if (!head)
        return std::nullopt;
    constexpr std::string_view lengthKey = "/Length ";
    const std::size_t lengthAt = head->find(lengthKey);
    if (lengthAt == std::string_view::npos)
        return std::nullopt;
    std::size_t length = 0;
    // The reference is tried first: in "/Length 9 0 R" the plain number reader would find 9 and
    // take the object's number for the length.
    if (const std::optional<std::size_t> lengthObject = reference(*head, lengthKey)) {
        const std::optional<std::string_view> value = dictionary(*lengthObject);
        const auto parsed = value ? numberAt(*value, 0) : std::nullopt;
        if (!parsed)
            return std::nullopt;
        length = parsed->first;
    } else if (const auto parsed = numberAt(*head, lengthAt + lengthKey.size())) {
        length = parsed->first;
    } else {
        return std::nullopt;
    }
    constexpr std::string_view streamStart = "\nstream\n";
    // The dictionary is a view into the file, so the distance between the pointers is its offset
    // there.
    const std::size_t headEnd = std::size_t(head->data() + head->size() - m_pdf.data());
    const std::size_t dataStart = headEnd + streamStart.size();
    // The order matters: the stream's start must be matched before the subtraction, which would
    // otherwise wrap around for a position past the end. The check for "endstream" then confirms
    // the length.
    if (!startsWithAt(m_pdf, headEnd, streamStart) || length > m_pdf.size() - dataStart
        || !startsWithAt(m_pdf, dataStart + length, "\nendstream"))
        return std::nullopt;
    return StreamPlace{*head, dataStart, length};
}

// Asks for more than streamPlace() does: "endobj" must follow directly and the object must end
// before the table, since the whole range is to be cut out and replaced.
std::optional<std::pair<std::size_t, std::size_t>> QtPdfFile::streamObjectRange(std::size_t number) const
{
    const std::optional<StreamPlace> place = streamPlace(number);
    constexpr std::string_view objectEnd = "\nendstream\nendobj\n";
    if (!place || !startsWithAt(m_pdf, place->dataStart + place->length, objectEnd))
        return std::nullopt;
    const std::size_t end = place->dataStart + place->length + objectEnd.size();
    if (end > m_tableStart)
        return std::nullopt;
    return std::pair{*m_offsets[number], end};
}

std::string QtPdfFile::compressedStreamObject(std::size_t number, std::string_view data)
{
    // qCompress writes a zlib stream (what Flate decodes) after four bytes of length.
    const QByteArray compressed = qCompress(reinterpret_cast<const uchar*>(data.data()), qsizetype(data.size()));
    const std::string_view stream = std::string_view(compressed.constData(), std::size_t(compressed.size())).substr(4);
    // The new dictionary holds the length and the filter and nothing else, so other keys of the
    // replaced object are not carried over. The length leaves out the line break before
    // "endstream", the way streamPlace() reads it.
    std::string object = std::to_string(number) + " 0 obj\n<<\n/Length " + std::to_string(stream.size())
        + "\n/Filter /FlateDecode\n>>\nstream\n";
    object += stream;
    object += "\nendstream\nendobj\n";
    return object;
}

// Failures are kept as well, so a stream that cannot be read is tried once. The method is const
// but fills the cache, so calls from several threads need a lock around them.
const std::optional<QByteArray>& QtPdfFile::streamData(std::size_t number) const
{
    auto known = m_streamData.find(number);
    if (known == m_streamData.end())
        known = m_streamData.emplace(number, readStreamData(number)).first;
    return known->second;
}

std::optional<QByteArray> QtPdfFile::readStreamData(std::size_t number) const
{
    const std::optional<StreamPlace> place = streamPlace(number);
    if (!place)
        return std::nullopt;
    const std::string_view data = m_pdf.substr(place->dataStart, place->length);
    if (place->head.find("/Filter") == std::string_view::npos)
        return QByteArray(data.data(), qsizetype(data.size()));
    // Only the single filter written in just this way is read; another filter, or a list of
    // filters, gives nothing.
    if (place->head.find("/Filter /FlateDecode") == std::string_view::npos)
        return std::nullopt;
    // qUncompress reads the size to expect from four bytes before the data, and grows
    // past it when the data needs more.
    const quint32 expected = quint32(std::min<std::size_t>(data.size() * 8 + 64, std::size_t(1) << 30));
    QByteArray compressed;
    compressed.reserve(qsizetype(data.size()) + 4);
    // Writes the size with its highest byte first, as qUncompress wants it: 100 bytes of data give
    // 864, written as 00 00 03 60.
    for (int shift = 24; shift >= 0; shift -= 8)
        compressed += char((expected >> shift) & 0xFF);
    compressed.append(data.data(), qsizetype(data.size()));
    QByteArray inflated = qUncompress(compressed);
    // qUncompress reports an error with an empty array, so an empty result from data that is not
    // empty counts as a failure.
    if (inflated.isEmpty() && !data.empty())
        return std::nullopt;
    return inflated;
}

// Matches the whole object from its head to "endobj", with the length as the dictionary's one
// entry. The data returned is a view into the file and is not put in the cache.
std::optional<QtPdfFile::PlainStream> QtPdfFile::plainStream(std::size_t number) const
{
    if (number >= m_offsets.size() || !m_offsets[number])
        return std::nullopt;
    const std::size_t offset = *m_offsets[number];
    const std::string head = std::to_string(number) + " 0 obj\n<< /Length ";
    if (!startsWithAt(m_pdf, offset, head))
        return std::nullopt;
    const auto length = numberAt(m_pdf, offset + head.size());
    constexpr std::string_view streamStart = " >>\nstream\n";
    constexpr std::string_view streamEnd = "\nendstream\nendobj\n";
    if (!length || !startsWithAt(m_pdf, length->second, streamStart))
        return std::nullopt;
    const std::size_t dataStart = length->second + streamStart.size();
    if (length->first > m_pdf.size() - dataStart || !startsWithAt(m_pdf, dataStart + length->first, streamEnd))
        return std::nullopt;
    const std::size_t end = dataStart + length->first + streamEnd.size();
    if (end > m_tableStart)
        return std::nullopt;
    return PlainStream{offset, end, m_pdf.substr(dataStart, length->first)};
}

std::optional<std::vector<std::size_t>> QtPdfFile::pageContents() const
{
    std::vector<std::size_t> contents;
    for (std::size_t number = 0; number < m_offsets.size(); ++number) {
        const std::optional<std::string_view> page = dictionary(number);
        // The line break in the key keeps the page tree out, whose type "/Pages" starts with the
        // same letters.
        if (!page || page->find("/Type /Page\n") == std::string_view::npos)
            continue;
        const std::optional<std::size_t> content = reference(*page, "/Contents ");
        if (!content)
            return std::nullopt;
        contents.push_back(*content);
    }
    return contents;
}

// Goes through the pages by object number, not in reading order, and appends them to one list with
// no mark between pages. Callers who need the order take pageList() and ask page by page.
std::optional<std::vector<QtPdfFile::TextObject>> QtPdfFile::textObjects() const
{
    std::vector<TextObject> objects;
    for (std::size_t number = 0; number < m_offsets.size(); ++number) {
        const std::optional<std::string_view> page = dictionary(number);
        if (!page || page->find("/Type /Page\n") == std::string_view::npos)
            continue;
        if (!collectPage(number, objects))
            return std::nullopt;
    }
    return objects;
}

std::optional<std::vector<QtPdfFile::TextObject>> QtPdfFile::pageTextObjects(std::size_t page) const
{
    std::vector<TextObject> objects;
    if (!collectPage(page, objects))
        return std::nullopt;
    return objects;
}

// Follows the page to its content and its resources, both of which must be references to other
// objects. On failure the list may already hold some text objects, so both callers drop it.
bool QtPdfFile::collectPage(std::size_t number, std::vector<TextObject>& objects) const
{
    const std::optional<std::string_view> page = dictionary(number);
    if (!page)
        return false;
    const std::optional<std::size_t> contents = reference(*page, "/Contents ");
    const std::optional<std::size_t> resourcesObject = reference(*page, "/Resources ");
    const std::optional<std::string_view> resources = resourcesObject ? dictionary(*resourcesObject) : std::nullopt;
    if (!contents || !resources)
        return false;
    // "/Font <<\n/F7 7 0 R\n>>": each font's resource name and object.
    std::map<std::string, std::size_t, std::less<>> fonts;
    constexpr std::string_view fontsKey = "/Font <<";
    const std::size_t fontsStart = resources->find(fontsKey);
    // Without a font list the map stays empty; the text objects are still found, but with no
    // glyphs in them.
    const std::size_t fontsEnd = fontsStart == std::string_view::npos ? fontsStart : resources->find(">>", fontsStart);
    if (fontsEnd != std::string_view::npos) {
        const std::string_view list =
            resources->substr(fontsStart + fontsKey.size(), fontsEnd - fontsStart - fontsKey.size());
        // From "/F7 7 0 R" comes the name "F7" with object 7. An entry written in another way is
        // left out, and glyphs drawn in that font are then passed over.
        for (std::size_t at = list.find('/'); at != std::string_view::npos; at = list.find('/', at + 1)) {
            const std::size_t nameEnd = list.find(' ', at);
            const auto font = nameEnd == std::string_view::npos ? std::nullopt : numberAt(list, nameEnd + 1);
            if (font && startsWithAt(list, font->second, " 0 R"))
                fonts.emplace(std::string(list.substr(at + 1, nameEnd - at - 1)), font->first);
        }
    }
    const std::optional<QByteArray> content = streamData(*contents);
    return content
        && collectTextObjects(*contents, std::string_view(content->constData(), std::size_t(content->size())), fonts,
                              objects);
}

// Reads the first page tree object found and no further level. Every entry must be "N 0 R" on its
// own line, or there is no list at all.
std::optional<std::vector<std::size_t>> QtPdfFile::pageList() const
{
    for (std::size_t number = 0; number < m_offsets.size(); ++number) {
        const std::optional<std::string_view> pages = dictionary(number);
        if (!pages || pages->find("/Type /Pages\n") == std::string_view::npos)
            continue;
        // "/Kids \n[\n6 0 R\n16 0 R\n]"
        const std::size_t kids = pages->find("/Kids \n[\n");
        const std::size_t end = kids == std::string_view::npos ? kids : pages->find(']', kids);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::vector<std::size_t> list;
        // Nine is the length of the opening matched above, from "/Kids" to the line break after
        // the bracket.
        std::string_view rest = pages->substr(kids + 9, end - kids - 9);
        while (!rest.empty()) {
            const auto page = numberAt(rest, 0);
            if (!page || !startsWithAt(rest, page->second, " 0 R\n"))
                return std::nullopt;
            list.push_back(page->first);
            // Drops the number and the five characters of " 0 R" and its line break, so "6 0 R\n16
            // 0 R\n" goes on at "16".
            rest.remove_prefix(page->second + 5);
        }
        return list;
    }
    return std::nullopt;
}

std::optional<std::size_t> QtPdfFile::pagesObject() const
{
    for (std::size_t number = 0; number < m_offsets.size(); ++number) {
        const std::optional<std::string_view> pages = dictionary(number);
        if (pages && pages->find("/Type /Pages\n") != std::string_view::npos)
            return number;
    }
    return std::nullopt;
}

// Walks from the Type 0 font to its descendant font, to that font's descriptor, and to the program
// named there. A link missing at any step leaves the ones after it empty, and so the result.
std::optional<std::size_t> QtPdfFile::fontProgram(std::size_t font) const
{
    const std::optional<std::string_view> type0 = dictionary(font);
    const std::optional<std::size_t> descendant = type0 ? reference(*type0, "/DescendantFonts [") : std::nullopt;
    const std::optional<std::string_view> cidFont = descendant ? dictionary(*descendant) : std::nullopt;
    const std::optional<std::size_t> descriptor = cidFont ? reference(*cidFont, "/FontDescriptor ") : std::nullopt;
    const std::optional<std::string_view> described = descriptor ? dictionary(*descriptor) : std::nullopt;
    return described ? reference(*described, "/FontFile2 ") : std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> QtPdfFile::objectRange(std::size_t number) const
{
    const std::optional<std::string_view> value = dictionary(number);
    constexpr std::string_view objectEnd = "endobj\n";
    if (!value)
        return std::nullopt;
    const std::size_t valueEnd = std::size_t(value->data() + value->size() - m_pdf.data());
    // For an object with a stream the value ends before "stream", so this test fails and nothing
    // is returned; streamObjectRange() serves those.
    if (!startsWithAt(m_pdf, valueEnd, objectEnd) || valueEnd + objectEnd.size() > m_tableStart)
        return std::nullopt;
    return std::pair{*m_offsets[number], valueEnd + objectEnd.size()};
}

std::optional<std::string> QtPdfFile::withReplaced(std::vector<Replacement> replacements,
                                                   const std::vector<std::string>& added) const
{
    // The list is taken by value and sorted here, so callers may give the replacements in any
    // order. The overlap check, the shift of offsets and the copying all need them by rising
    // start.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
    for (std::size_t index = 0; index < replacements.size(); ++index)
        if ((index > 0 && replacements[index].start < replacements[index - 1].end)
            || replacements[index].end > m_tableStart || replacements[index].start > replacements[index].end)
            return std::nullopt;
    // Where a byte of the old file stands in the new one: bytes after a replaced object
    // move by what it grew.
    const auto moved = [&](std::size_t offset) {
        std::size_t result = offset;
        for (const Replacement& replacement : replacements) {
            // A replaced object keeps its own start and only later ones move. If 100 bytes at 500
            // become 140, the object at 500 stays there and the one at 600 goes to 640. Offsets
            // inside a replaced range have no meaning, hence the rule of whole objects.
            if (replacement.start >= offset)
                break;
            result = result + replacement.text.size() - (replacement.end - replacement.start);
        }
        return result;
    };

    std::string rewritten;
    rewritten.reserve(m_pdf.size() + m_pdf.size() / 16);
    std::size_t at = 0;
    for (const Replacement& replacement : replacements) {
        rewritten.append(m_pdf.substr(at, replacement.start - at));
        rewritten += replacement.text;
        at = replacement.end;
    }
    rewritten.append(m_pdf.substr(at, m_tableStart - at));
    std::vector<std::size_t> addedAt;
    for (const std::string& object : added) {
        // An added object's number must equal its place in the table, since its entry is written
        // by position: with 32 objects counted, the first must be "32 0 obj" and the next "33 0
        // obj".
        if (!object.starts_with(std::to_string(m_offsets.size() + addedAt.size()) + " 0 obj\n"))
            return std::nullopt;
        addedAt.push_back(rewritten.size());
        rewritten += object;
    }
    const std::size_t tableStart = rewritten.size();
    if (added.empty())
        rewritten.append(m_pdf.substr(m_tableStart, m_entriesStart - m_tableStart));
    else
        rewritten += "xref\n0 " + std::to_string(m_offsets.size() + added.size()) + "\n";
    for (std::size_t object = 0; object < m_offsets.size(); ++object) {
        const std::size_t entry = m_entriesStart + object * entryLength;
        if (!m_offsets[object]) {
            // A free entry holds no position in the file but a link to the next free object, so it
            // is copied as it stands.
            rewritten.append(m_pdf.substr(entry, entryLength));
            continue;
        }
        const std::string offset = std::to_string(moved(*m_offsets[object]));
        if (offset.size() > offsetDigits)
            return std::nullopt;
        // Zeros fill the offset up to ten digits, which keeps every entry at 20 bytes.
        rewritten.append(offsetDigits - offset.size(), '0');
        rewritten += offset;
        rewritten.append(m_pdf.substr(entry + offsetDigits, entryLength - offsetDigits));
    }
    for (const std::size_t offset : addedAt) {
        const std::string digits = std::to_string(offset);
        if (digits.size() > offsetDigits)
            return std::nullopt;
        rewritten.append(offsetDigits - digits.size(), '0');
        rewritten += digits;
        // These ten characters complete the 20 bytes of an entry: generation 0, in use.
        rewritten += " 00000 n \n";
    }
    // This stretch holds the trailer and the word "startxref" up to its number, which is written
    // anew below.
    std::string_view trailer = m_pdf.substr(m_entriesEnd, m_startNumber - m_entriesEnd);
    if (!added.empty()) {
        // "/Size 32 ": the count of objects grows by those added.
        constexpr std::string_view sizeKey = "/Size ";
        const std::size_t key = trailer.find(sizeKey);
        const auto size = key == std::string_view::npos ? std::nullopt : numberAt(trailer, key + sizeKey.size());
        // The trailer must give the same count as the table; otherwise the numbers of the added
        // objects could not be relied on.
        if (!size || size->first != m_offsets.size())
            return std::nullopt;
        rewritten.append(trailer.substr(0, key + sizeKey.size()));
        rewritten += std::to_string(m_offsets.size() + added.size());
        // Drops the part already written together with the old count, so the rest follows the new
        // one.
        trailer.remove_prefix(size->second);
    }
    rewritten.append(trailer);
    // The number now points to the new table; whatever stood after the old number is copied behind
    // it.
    rewritten += std::to_string(tableStart);
    rewritten.append(m_pdf.substr(m_startNumberEnd));
    return rewritten;
}

} // namespace mdfmt
