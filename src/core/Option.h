#pragma once
// One setting of a tool's request, written once: the name an agent passes, the label a page
// shows, the default and the range. The agent schema and reader and the page's controls all
// take them from here, so the two doors cannot drift apart.

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrova {

struct NumberOption {
    std::string_view name;  // the agent's argument name
    std::string_view label; // the page's label; empty when the page has no such control
    double initial;
    double min;
    double max;
    std::string_view help; // the agent's description of the argument
};

struct IntegerOption {
    std::string_view name;
    std::string_view label;
    int64_t initial;
    int64_t min;
    int64_t max;
    std::string_view help;
};

struct BoolOption {
    std::string_view name;
    std::string_view label;
    bool initial;
    std::string_view help;
};

// One value of a choice: its agent name and its page label.
template <typename T> struct Choice {
    std::string_view name;
    std::string_view label;
    T value;
};

template <typename T> struct ChoiceOption {
    std::string_view name;
    std::string_view label;
    T initial;
    std::span<const Choice<T>> choices;
    std::string_view help;

    const Choice<T>* find(T value) const {
        for (const Choice<T>& choice : choices) {
            if (choice.value == value) {
                return &choice;
            }
        }
        return nullptr;
    }
    // Where `value` sits among the choices (a segmented control's index); 0 when absent.
    int indexOf(T value) const {
        for (size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].value == value) {
                return int(i);
            }
        }
        return 0;
    }
};

} // namespace kestrova
