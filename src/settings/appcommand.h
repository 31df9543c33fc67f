#pragma once

#include <QString>
#include <functional>
#include <optional>

// A named command that the command palette offers.
struct AppCommand {
    QString id;
    QString title; // already in the interface language
    std::optional<QString> category;
    std::optional<QString> shortcut; // display form only; never searched or bound here
    std::function<void()> run;
    // The row of the menus' shortcut table (such as workspace.quick_switcher) whose keys
    // answer the same command: where the palette shows it, its keys are that row's.
    std::optional<QString> shortcutCommandID;
};
