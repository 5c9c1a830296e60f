// Reads the bytes as a tool call's arguments (JSON) and asks every argument reader of the
// agent for every key they hold, as tool bodies do. A reader refuses with a KestrovaError;
// anything else is a finding. Readers that create folders (the output folder) are left
// out: the input must not change the disk.
#include "FuzzInput.h"

#include "agent/Args.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kestrova;
using agent::Args;
using fuzz::refusedOrDone;

void readAll(const Args& args, const std::string& key) {
    refusedOrDone([&] { args.has(key); });
    refusedOrDone([&] { args.string(key); });
    refusedOrDone([&] { args.text(key); });
    refusedOrDone([&] { args.number(key); });
    refusedOrDone([&] { args.number(key, 1, 0.5, 2); });
    refusedOrDone([&] { args.numberIn(key, -1e9, 1e9); });
    refusedOrDone([&] { args.integer(key, 320, 160, 480); });
    refusedOrDone([&] { args.wholeNumber(key, 0, 20'000); });
    refusedOrDone([&] { args.boolean(key, false); });
    refusedOrDone([&] { args.language(key); });
    refusedOrDone([&] { args.strings(key); });
    refusedOrDone([&] { args.time(key); });
    refusedOrDone([&] { args.ranges(key); });
    refusedOrDone([&] { args.color(key); });
    refusedOrDone([&] { args.optionalFile(key); });
    refusedOrDone([&] { args.files(key); });
    refusedOrDone([&] { args.choice<int>(key, {{"small", 1}, {"medium", 2}, {"large", 3}}, 2); });
    const nlohmann::json& value = args.raw().at(key);
    Args::seconds(value);
    if (value.is_array()) {
        for (const auto& entry : value) {
            Args::seconds(entry);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json arguments = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!arguments.is_object()) {
        return 0;
    }
    const Args args(arguments);
    for (const auto& [key, value] : arguments.items()) {
        readAll(args, key);
    }
    refusedOrDone([&] { args.read(CommonOptions::file); });
    return 0;
}
