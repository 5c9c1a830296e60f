#pragma once
// What the chat's source files share: reading fields of stream-json events, and making items.

#include "ChatModel.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kestrova::chat::shared {

using json = nlohmann::json;

// The value under `key` when it is a string.
inline std::optional<std::string> string(const json& object, const char* key) {
    if (object.is_object()) {
        if (const auto found = object.find(key); found != object.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return std::nullopt;
}

// The value under `key`; null when there is none.
inline const json& member(const json& object, const char* key) {
    static const json none;
    if (object.is_object()) {
        if (const auto found = object.find(key); found != object.end()) {
            return *found;
        }
    }
    return none;
}

inline bool isTrue(const json& object, const char* key) {
    const json& value = member(object, key);
    return value.is_boolean() && value.get<bool>();
}

inline Item made(Item::Kind kind, std::string text = {}) {
    Item item;
    item.kind = kind;
    item.text = std::move(text);
    return item;
}

} // namespace kestrova::chat::shared
