/*
 * Builds a repeatable Markdown text by appending randomly picked lines and fenced blocks until the
 * requested length is reached, then cutting it to that exact length. The generator is seeded with
 * a constant, so equal sizes give equal notes and timings can be compared between runs.
 */
#pragma once

// The Markdown note the editor benchmarks type into.

#include <QString>
#include <QStringList>

#include <random>

// A Markdown note of `size` UTF-16 units: headings, prose with emphasis, code, links
// and wikilinks, lists, quotes, rules and fenced blocks in several languages.
inline QString generateMarkdown(qsizetype size)
{
    using namespace Qt::StringLiterals;
    std::mt19937 random(20240611u);
    // Entries are picked by index modulo the list's length, so adding, removing or reordering one
    // changes the generated notes.
    const QStringList prose = {
        u"The harbour was **quiet** that morning, and the _fog_ hung low over the water."_s,
        u"See [the manual](https://example.org/manual) and [[Project Notes|notes]] for `config.yaml` details."_s,
        u"A *short* remark about `std::vector` and [[Weekly Review]] before the meeting ends."_s,
        u"Numbers such as 42 and 3.14 appear in prose, and so do émigré, naïve and 😀 faces."_s,
        u"- item with **bold** and *italic* text"_s,
        u"1. first step, then __underscored bold__ and a [link](#anchor)"_s,
        u"> A quoted line with a [[Wikilink]] inside."_s,
        u""_s,
    };
    const QStringList headings = {u"# Overview"_s, u"## Details"_s, u"### Notes"_s, u"#### Aside"_s};
    const QStringList blocks = {
        u"```python\ndef greet(name):\n    # say hello\n    print(f\"Hello {name}\")\n    return 1.5e3\n```"_s,
        u"```js\nconst total = items.reduce((a, b) => a + b, 0); // sum\nconsole.log(`total: ${total}`);\n```"_s,
        u"```bash\nfor f in *.md; do\n  echo \"$f\" # list\ndone\n```"_s,
        u"```\nplain fenced text without a language\n```"_s,
        u"```swift\nlet answer = compute(21) * 2\n/* done */\n```"_s,
    };
    QString text;
    // The last append starts below `size` and adds one piece plus a newline, well under 400 units,
    // so the buffer never regrows.
    text.reserve(size + 400);
    while (text.size() < size) {
        const unsigned roll = random() % 100;
        // Of 100 rolls, 0 to 5 give a heading, 6 to 8 a fenced block, 9 a rule and the other 90
        // prose.
        if (roll < 6)
            text += headings[random() % headings.size()];
        else if (roll < 9)
            text += blocks[random() % blocks.size()];
        else if (roll < 10)
            text += u"---"_s;
        else
            text += prose[random() % prose.size()];
        // Even the empty prose entry lengthens the text here, as a blank line.
        text += u'\n';
    }
    // The cut may fall inside a fenced block or between an emoji's two units.
    text.truncate(size);
    return text;
}
