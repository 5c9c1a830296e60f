#pragma once
// The one error type for failures the person reads, and the one cancellation type.

#include <exception>
#include <string>

namespace kestrova {

// A finished sentence for the person ("No video track."), shown verbatim. Technical
// detail goes to the log at the throw site, never into the message.
class KestrovaError : public std::exception {
public:
    explicit KestrovaError(std::string message) : m_message(std::move(message)) {}
    const std::string& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Thrown when a run was cancelled. Never shown as an error. Deliberately not a
// std::exception, so a `catch (const std::exception&)` that tries an alternative can never
// swallow a cancel; a `catch (...)` must rethrow it.
class Cancelled {
public:
    const char* what() const noexcept { return "Cancelled"; }
};

// The display text of any error: a KestrovaError gives its message verbatim; every other
// error a generic sentence (a full disk and a lack of memory say so), with its technical
// text written to the log.
std::string displayText(const std::exception_ptr& error);

} // namespace kestrova
