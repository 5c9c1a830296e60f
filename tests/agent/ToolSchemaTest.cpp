// Each tool's schema, required list, title and reading, checked against its options struct:
// the expectations come from the records and the option tables, not from copies of them.

#include "agent/AgentTools.h"
#include "agent/Args.h"
#include "agent/InspectOptions.h"
#include "agent/tools/ToolHelpers.h"
#include "aivideo/AIVideoJob.h"
#include "pipelines/AIEditJob.h"
#include "pipelines/AudioToVideoJob.h"
#include "pipelines/AutoSubtitlesJob.h"
#include "pipelines/CompressAudioJob.h"
#include "pipelines/CompressToSizeJob.h"
#include "pipelines/CompressVideoJob.h"
#include "pipelines/ConvertAudioJob.h"
#include "pipelines/ConvertImageJob.h"
#include "pipelines/ConvertToMP4Job.h"
#include "pipelines/CutAudioJob.h"
#include "pipelines/DubJob.h"
#include "pipelines/LectureNotesJob.h"
#include "pipelines/MusicMixerJob.h"
#include "pipelines/NoiseJob.h"
#include "pipelines/PassportPhotoJob.h"
#include "pipelines/ReelJob.h"
#include "pipelines/RemoveAudioJob.h"
#include "pipelines/RemoveBackgroundJob.h"
#include "pipelines/ResizeImageJob.h"
#include "pipelines/ShortsJob.h"
#include "pipelines/TextToSpeechJob.h"
#include "pipelines/TextToVideoJob.h"
#include "pipelines/TitlesJob.h"
#include "pipelines/TranscribeJob.h"
#include "pipelines/TranslateJob.h"
#include "pipelines/TrimVideoJob.h"
#include "pipelines/VideoToGIFJob.h"
#include "pipelines/VocalRemoverJob.h"
#include "pipelines/VolumeJob.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrova::agent {
namespace {

using nlohmann::json;

using kestrova::test::refusal;

// Builds the refusal for a value out of range. The bounds arrive as text because number and
// integer options print theirs differently.
std::string between(std::string_view name, const std::string& lower, const std::string& upper) {
    return "“" + std::string(name) + "” must be between " + lower + " and " + upper + ".";
}

// What one tool's schema must hold, gathered from its options.
struct Expected {
    // A set, because the order of the properties in the schema does not matter.
    std::set<std::string> names;
    // A vector, because this list is compared in order: the schema must name required options in
    // the order the options are declared.
    std::vector<std::string> required;
};

// Checks one option's property against its table entry, and that Args reads it by the rules
// the schema states; records what the tool's schema must hold.
class OptionCheck {
public:
    // Holds references to both arguments, so the caller's properties and Expected must outlive the
    // check, and what the overloads record lands directly in the caller's Expected.
    OptionCheck(const json& properties, Expected& expected)
        : m_properties(properties), m_expected(expected) {}

    // The defaults suit a plain option: its maximum is published and it is not required.
    // NumberArgument passes its own two flags instead.
    void operator()(const NumberOption& option, bool schemaMax = true, bool isRequired = false) {
        const json& property = at(option.name, "number");
        EXPECT_EQ(property.value("minimum", json()), option.min) << option.name;
        // The schema may keep silent about the maximum, but it must do so exactly when schemaMax
        // is false.
        EXPECT_EQ(property.contains("maximum"), schemaMax) << option.name;
        if (schemaMax) {
            EXPECT_EQ(property.value("maximum", json()), option.max) << option.name;
        }
        // Reading from an empty object shows the default a caller gets by leaving the option out.
        EXPECT_EQ(Args(json::object()).read(option), option.initial) << option.name;
        // The reader holds both bounds, whatever the schema states.
        EXPECT_EQ(refusal([&] {
                      // One below the minimum is refused, and the message shows both bounds, not
                      // just the one that was crossed.
                      Args(json{{option.name, option.min - 1}}).read(option);
                  }),
                  between(option.name, decimalText(option.min), decimalText(option.max)));
        EXPECT_EQ(refusal([&] {
                      Args(json{{option.name, option.max + 1}}).read(option);
                  }),
                  between(option.name, decimalText(option.min), decimalText(option.max)));
        // A boolean must not slip through as 1 or 0.
        EXPECT_EQ(refusal([&] {
                      Args(json{{option.name, true}}).read(option);
                  }),
                  "“" + std::string(option.name) + "” must be a number.");
        required(option.name, isRequired);
    }
    void operator()(const NumberArgument& argument) {
        (*this)(argument.option, argument.schemaMax, argument.required);
    }
    // Both bounds must be in the schema, and one above the maximum must be refused. For an option
    // from 1 to 10, the value 11 gives "must be between 1 and 10", printed without decimals.
    void operator()(const IntegerOption& option) {
        const json& property = at(option.name, "integer");
        EXPECT_EQ(property.value("minimum", json()), option.min) << option.name;
        EXPECT_EQ(property.value("maximum", json()), option.max) << option.name;
        EXPECT_EQ(refusal([&] {
                      Args(json{{option.name, option.max + 1}}).read(option);
                  }),
                  between(option.name, std::to_string(option.min), std::to_string(option.max)));
        required(option.name, false);
    }
    void operator()(const BoolOption& option) {
        at(option.name, "boolean");
        EXPECT_EQ(Args(json::object()).read(option), option.initial) << option.name;
        // Passing the opposite of the default proves the argument is really read; passing the
        // default itself would succeed even if it were ignored.
        EXPECT_EQ(Args(json{{option.name, !option.initial}}).read(option), !option.initial);
        required(option.name, false);
    }
    // The enum must hold the names of the choices in table order, since JSON arrays compare in
    // order. A choice added to the table without reaching the schema fails here.
    template <typename T> void operator()(const ChoiceOption<T>& option) {
        const json& property = at(option.name, "string");
        json names = json::array();
        for (const Choice<T>& choice : option.choices) {
            names.push_back(choice.name);
        }
        EXPECT_EQ(property.value("enum", json()), names) << option.name;
        EXPECT_TRUE(Args(json::object()).read(option) == option.initial) << option.name;
        // The last entry is tried so that a reader that stops before the end of the table is
        // noticed.
        const Choice<T>& last = option.choices.back();
        EXPECT_TRUE(Args(json{{option.name, last.name}}).read(option) == last.value);
        // Any refusal will do; the wording is left open.
        EXPECT_NE(refusal([&] { Args(json{{option.name, "no such"}}).read(option); }), "");
        required(option.name, false);
    }
    // The allowed names belong to the elements, so the enum sits under items and not on the array
    // itself.
    template <typename T> void operator()(const SetOption<T>& option) {
        const json& property = at(option.name, "array");
        json names = json::array();
        for (const Choice<T>& choice : option.choices) {
            names.push_back(choice.name);
        }
        EXPECT_EQ(property["items"].value("enum", json()), names) << option.name;
        // The first name is sent in upper case, so the reader has to match names without regard to
        // case.
        EXPECT_EQ(Args(json{{option.name, {asciiUpper(std::string(option.choices[0].name))}}})
                      .read(option),
                  std::set<T>{option.choices[0].value});
        required(option.name, false);
    }
    // Has a lower bound only, so a maximum in the schema would be wrong. There is no default
    // either: leaving it out reads as no value.
    void operator()(const FloorNumberOption& option) {
        EXPECT_EQ(at(option.name, "number").value("minimum", json()), option.min);
        EXPECT_FALSE(m_properties.at(std::string(option.name)).contains("maximum"));
        EXPECT_EQ(Args(json::object()).read(option), std::nullopt);
        required(option.name, false);
    }
    void operator()(const TextOption& option) {
        // The description is demanded only of options without a describe function; for the others
        // it is not looked at.
        const json& property = at(option.name, "string", !option.describe);
        // An enum must appear exactly when the option can list its values, and must equal what
        // that function returns now.
        EXPECT_EQ(property.contains("enum"), option.values != nullptr) << option.name;
        if (option.values) {
            EXPECT_EQ(property["enum"], json(option.values()));
        }
        // The text comes back unchanged whether or not the option has an enum, so the reader
        // itself does not hold the value to the list.
        EXPECT_EQ(Args(json{{option.name, "x"}}).read(option), "x");
        required(option.name, option.required);
    }
    void operator()(const RequiredTextOption& option) {
        at(option.name, "string");
        // Leaving it out is refused by name, so the schema and the reader agree that it is
        // required.
        EXPECT_EQ(refusal([&] { Args(json::object()).read(option); }),
                  "“" + std::string(option.name) + "” is required.");
        required(option.name, true);
    }
    void operator()(const TimeOption& option) {
        // The type is a list of two, so a time may be a number of seconds or a clock string:
        // "1:05" reads as 60 + 5 = 65.
        at(option.name, json{"number", "string"});
        EXPECT_EQ(Args(json{{option.name, "1:05"}}).read(option), 65.0);
        required(option.name, option.required);
    }
    void operator()(const FileOption& option) {
        at(option.name, "string");
        // Only the fact of a refusal is checked, not its wording.
        EXPECT_NE(refusal([&] { Args(json::object()).read(option); }), "");
        required(option.name, true);
    }
    void operator()(const OptionalFileOption& option) {
        at(option.name, "string");
        // Without the argument the reader gives no value instead of refusing, which is the
        // difference from FileOption.
        EXPECT_EQ(Args(json::object()).read(option), std::nullopt);
        required(option.name, false);
    }
    void operator()(const FilesOption& option) {
        // The schema demands at least one element, and the reader answers a missing list with the
        // message about needing a path, not with “is required”.
        EXPECT_EQ(at(option.name, "array")["minItems"], 1);
        EXPECT_EQ(refusal([&] { Args(json::object()).read(option); }),
                  "“" + std::string(option.name) + "” needs at least one file path.");
        required(option.name, true);
    }
    void operator()(const ListOption& option) {
        const json& property = at(option.name, "array");
        // Only lists with a fixed set of values have an enum to compare, and it sits on the
        // elements.
        if (option.values) {
            EXPECT_EQ(property["items"]["enum"], json(option.values()));
        }
        // The schema says array, but the reader also takes one string, splits it at the commas and
        // drops the space after them.
        EXPECT_EQ(Args(json{{option.name, "a, b"}}).read(option),
                  (std::vector<std::string>{"a", "b"}));
        required(option.name, option.required);
    }
    void operator()(const RangesOption& option) {
        at(option.name, "array");
        // json::array spells out the nesting, so the value stays a list holding the single pair
        // [1, 2]; bare braces leave the library to guess the shape.
        EXPECT_EQ(
            Args(json{{option.name, json::array({json::array({1, 2})})}}).read(option)->size(), 1u);
        required(option.name, false);
    }
    void operator()(const LanguageOption& option) {
        at(option.name, "string");
        // Leaving the language out reads as en-US, so code after the reader has a language to work
        // with.
        EXPECT_EQ(Args(json::object()).read(option).id, "en-US");
        required(option.name, false);
    }
    // Checks only that the property is there, is an array and is described.
    void operator()(const MomentsOption& option) {
        at(option.name, "array");
        required(option.name, false);
    }
    void operator()(const TimesOption& option) {
        // The limit on the number of times must be published as the option states it.
        EXPECT_EQ(at(option.name, "array")["maxItems"], option.maxItems);
        required(option.name, false);
    }
    // One option can publish two properties, the voice and its language. It records neither as
    // required, so a tool that listed one of them there would fail the comparison in checkTool.
    void operator()(const VoiceOption& option) {
        at(option.name, "string");
        // Without a help the voice's language is read all the same, but not offered.
        if (!option.languageHelp.empty()) {
            at(option.languageName, "string");
        }
        // With no voice named and nothing passed in its place, the result is no voice.
        EXPECT_EQ(Args(json::object()).read(option, std::nullopt), std::nullopt);
    }
    // One option stands for a group of properties, so the names come from lookProps() and each
    // whole property is compared, not just its type. The lite form offers only style and
    // highlight_color; any other look property published with it shows up as an unexpected name in
    // checkTool.
    void operator()(const LookOption& option) {
        for (const auto& [key, value] : lookProps().items()) {
            if (!option.lite || key == "style" || key == "highlight_color") {
                m_expected.names.insert(key);
                EXPECT_EQ(m_properties.value(key, json()), value) << key;
            }
        }
    }

private:
    // The property of `name`, of JSON type `type`, described when `described`.
    const json& at(std::string_view name, const json& type, bool described = true) {
        // Recorded before the lookup, so a property that is missing also shows in the comparison
        // of names.
        m_expected.names.emplace(name);
        // Static, because a reference to it is returned and must outlive this call.
        static const json kNone;
        const auto found = m_properties.find(std::string(name));
        if (found == m_properties.end()) {
            // Not fatal, so the remaining options of the tool are still checked in the same run.
            ADD_FAILURE() << "no property " << name;
            return kNone;
        }
        // The type may be a single name or a list such as ["number", "string"]; the comparison is
        // exact in both cases.
        EXPECT_EQ((*found)["type"], type) << name;
        if (described) {
            EXPECT_FALSE((*found).value("description", "").empty()) << name;
        }
        return *found;
    }
    // Appends in the order of the calls, which is what makes the order of the required list
    // testable.
    void required(std::string_view name, bool isRequired) {
        if (isRequired) {
            m_expected.required.emplace_back(name);
        }
    }

    const json& m_properties;
    Expected& m_expected;
};

// Checks one options struct against the tool built from it. The loop over its arguments() gathers
// what the schema should hold, and the comparisons at the end catch a difference in either
// direction.
template <typename Options> void checkTool(const std::vector<AgentTool>& table) {
    const ToolRecord& record = Options::record;
    SCOPED_TRACE(std::string(record.name));
    // Matched by address, not by name: the tool has to point at the very record of its options
    // struct, and a copy would not be found.
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const AgentTool& tool) { return tool.record == &record; });
    // Fatal, as found is dereferenced from here on.
    ASSERT_NE(found, table.end());
    EXPECT_EQ(found->name, record.name);
    EXPECT_EQ(found->title, record.title);
    EXPECT_FALSE(found->description.empty());
    Expected expected;
    OptionCheck check(found->properties, expected);
    // Each argument picks the overload for its type. The comma fold runs them from left to right,
    // so the required names are collected in declaration order.
    std::apply([&check](const auto&... option) { (check(option), ...); }, Options::arguments());
    std::set<std::string> names;
    for (const auto& [key, value] : found->properties.items()) {
        names.insert(key);
    }
    // Fails for an option the schema lacks and for a property that no option accounts for.
    EXPECT_EQ(names, expected.names);
    EXPECT_EQ(found->required, expected.required);
    // Every result is saved somewhere the call may choose, look-ups save nothing.
    EXPECT_EQ(found->definition()["inputSchema"]["properties"].contains(
                  std::string(CommonOptions::outputFolder.name)),
              record.family != ToolFamily::inspect);
    // Ties the flag to the family, so a tool that writes files cannot announce itself as
    // read-only.
    EXPECT_EQ(found->readOnly, record.family == ToolFamily::inspect);
}

TEST(ToolSchema, EachToolPublishesAndReadsItsOptions) {
    using namespace pipelines;
    // Built with the AI video switched on, as its options are in the list below.
    const std::vector<AgentTool> table = AgentTools::build(true);
    [&]<typename... Options>() {
        // Equal counts, together with each listed struct finding its own tool, mean that no tool
        // goes unchecked. A new tool therefore has to be added to the list of types below.
        ASSERT_EQ(table.size(), sizeof...(Options));
        (checkTool<Options>(table), ...);
    }.template
    operator()<InspectMediaOptions, GetTranscriptOptions, PreviewOptions, ListVoicesOptions,
               TrimVideoOptions, CutVideoOptions, CompressVideoOptions, CompressToSizeOptions,
               VideoToGIFOptions, ConvertToMP4Options, RemoveAudioOptions, ConvertAudioOptions,
               CompressAudioOptions, CutAudioOptions, VolumeOptions, ConvertImageOptions,
               ResizeImageOptions, RemoveBackgroundOptions, PassportPhotoOptions, TranscribeOptions,
               AutoSubtitlesOptions, TranslateOptions, DubOptions, NoiseOptions, MusicMixerOptions,
               VocalRemoverOptions, AIEditOptions, ShortsOptions, LectureNotesOptions,
               TitlesOptions, TextToSpeechOptions, TextToVideoOptions, ReelOptions, AIVideoOptions,
               AudioToVideoOptions>();
}

TEST(ToolSchema, RecordsListTheFamiliesInOrderAndEachNameOnce) {
    const auto& records = AgentTools::records();
    std::set<std::string_view> names;
    for (size_t i = 0; i < records.size(); ++i) {
        // insert reports false for a name already in the set, so a duplicate is caught at its
        // second appearance.
        EXPECT_TRUE(names.insert(records[i]->name).second) << records[i]->name;
        if (i > 0) {
            // The family values may stay equal or rise but never fall, which keeps each family in
            // one unbroken run.
            EXPECT_LE(records[i - 1]->family, records[i]->family) << records[i]->name;
        }
    }
    // Only the look-ups have no catalog tool to keep their results under.
    for (const ToolRecord* record : records) {
        EXPECT_EQ(record->id.has_value(), record->family != ToolFamily::inspect) << record->name;
    }
    // The table follows the records, the AI video only when switched on.
    std::vector<const ToolRecord*> listed;
    // Only the record pointers are kept. They point to the static records of the options structs,
    // so they stay valid after this temporary table is gone.
    for (const AgentTool& tool : AgentTools::build(false)) {
        listed.push_back(tool.record);
    }
    // A copy, so that taking out the AI video leaves the shared list as it is. The vectors are
    // compared in order, so a tool that is missing, extra or out of place fails.
    std::vector<const ToolRecord*> expected = records;
    std::erase(expected, &pipelines::AIVideoOptions::record);
    EXPECT_EQ(listed, expected);
}

} // namespace
} // namespace kestrova::agent
