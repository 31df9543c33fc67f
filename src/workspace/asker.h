#pragma once

#include <QString>
#include <QStringList>

// Puts a modal question to the user and waits for the answer. The window's alerts go
// through one of these, so that tests answer in place of the user; the window code
// provides the implementation that shows a real message box.
class Asker {
public:
    enum class Style { informational, warning, critical };

    struct Question {
        Style style = Style::warning;
        QString messageText; // the alert's title line
        QString informativeText; // the explanation below it
        QStringList buttons; // in the order they are added
        // The button Return chooses, by its place in buttons (the first unless told).
        qsizetype defaultButton = 0;
    };

    // The button chosen: firstButton for the first one, firstButton + 1 for the second
    // and so on. Any other value (the alert closed without a button) counts as cancel.
    using Answer = int;
    static constexpr Answer firstButton = 1000;
    static constexpr Answer secondButton = 1001;
    static constexpr Answer thirdButton = 1002;

    virtual ~Asker() = default;

    virtual Answer ask(const Question& question) = 0;
};
