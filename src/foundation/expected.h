/*
 * Provides std::expected and std::unexpected under one include, taking the standard header's
 * version where the library's feature macro is defined. Otherwise two small templates fill in:
 * unexpected wraps a failure and converts to expected, so a function can return a plain value or
 * std::unexpected(error). Callers test the result first and then read the value or the error.
 */
#pragma once

// std::expected and std::unexpected. The standard library has them with g++ 12 in
// C++23 mode; clang 14 (used only for the fuzzing builds) cannot compile libstdc++'s
// <expected>, so there a small stand-in with the same interface takes its place.
// Include this header instead of <expected>.
#if __has_include(<expected>)
#include <expected>
#endif

#if !defined(__cpp_lib_expected)
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <class E>
class unexpected {
public:
    constexpr explicit unexpected(const E& e)
        : m_error(e)
    {
    }
    constexpr explicit unexpected(E&& e)
        : m_error(std::move(e))
    {
    }
    constexpr const E& error() const& { return m_error; }
    constexpr E& error() & { return m_error; }

private:
    E m_error;
};

// Lets std::unexpected(error) be written without naming the type.
template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class expected {
public:
    using value_type = T;
    using error_type = E;

    constexpr expected()
        : m_value(std::in_place_index<0>)
    {
    }
    // Implicit, so a function can simply return its value; arguments that do not convert to T are
    // left to the other constructors.
    template <class U = T, class = std::enable_if_t<std::is_convertible_v<U&&, T>>>
    constexpr expected(U&& value)
        : m_value(std::in_place_index<0>, std::forward<U>(value))
    {
    }
    template <class G>
    constexpr expected(const unexpected<G>& u)
        : m_value(std::in_place_index<1>, u.error())
    {
    }
    template <class G>
    constexpr expected(unexpected<G>&& u)
        : m_value(std::in_place_index<1>, std::move(u.error()))
    {
    }

    constexpr bool has_value() const { return m_value.index() == 0; }
    constexpr explicit operator bool() const { return has_value(); }
    // Reading the value of a failure, or the error of a success, throws std::bad_variant_access.
    constexpr T& value() & { return std::get<0>(m_value); }
    constexpr const T& value() const& { return std::get<0>(m_value); }
    constexpr T& operator*() & { return std::get<0>(m_value); }
    constexpr const T& operator*() const& { return std::get<0>(m_value); }
    constexpr T&& operator*() && { return std::get<0>(std::move(m_value)); }
    constexpr T* operator->() { return &std::get<0>(m_value); }
    constexpr const T* operator->() const { return &std::get<0>(m_value); }
    constexpr E& error() & { return std::get<1>(m_value); }
    constexpr const E& error() const& { return std::get<1>(m_value); }
    template <class U>
    constexpr T value_or(U&& fallback) const&
    {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }

private:
    // Index 0 is the value and index 1 the error. Access goes by index and not by type, so T and E
    // may be the same type.
    std::variant<T, E> m_value;
};

template <class E>
class expected<void, E> {
public:
    constexpr expected() = default;
    template <class G>
    constexpr expected(const unexpected<G>& u)
        : m_error(u.error())
        , m_hasError(true)
    {
    }
    constexpr bool has_value() const { return !m_hasError; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr const E& error() const { return m_error; }

private:
    // Present on success too, so E must be default-constructible.
    E m_error{};
    bool m_hasError = false;
};

} // namespace std
#endif
