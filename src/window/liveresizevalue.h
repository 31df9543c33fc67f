#pragma once

#include <functional>
#include <optional>

// A size that a drag handle changes: while the drag runs the panel follows the live
// value, and the setting keeps its old value; when the drag ends (none reported) the
// live value is stored in the setting once (which saves the settings record) and
// cleared.
class LiveResizeValue {
public:
    LiveResizeValue(std::function<double()> stored, std::function<void(double)> store)
        : m_stored(std::move(stored))
        , m_store(std::move(store))
    {
    }

    const std::optional<double>& live() const { return m_live; }
    // The live value during a drag, else the stored one.
    double current() const { return m_live ? *m_live : m_stored(); }

    // What a handle reports: a new value during a drag, none at its end.
    void handle(std::optional<double> value)
    {
        if (value) {
            m_live = value;
            return;
        }
        if (m_live)
            m_store(*m_live);
        m_live.reset();
    }

private:
    std::function<double()> m_stored;
    std::function<void(double)> m_store;
    std::optional<double> m_live;
};
