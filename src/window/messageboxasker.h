#pragma once

#include "workspace/asker.h"

class QWidget;

// Puts an Asker question to the user in a modal message box over a window.
class MessageBoxAsker : public Asker {
public:
    explicit MessageBoxAsker(QWidget* parent)
        : m_parent(parent)
    {
    }
    Answer ask(const Question& question) override;

private:
    QWidget* m_parent = nullptr;
};
