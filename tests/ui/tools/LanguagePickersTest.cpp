/*
 * Checks the notice line that names the AI writer and the two language pickers, reading each
 * picker through the combo box inside it. The target picker test goes through the stored writer
 * setting: it writes a value, calls refresh, then reads the item texts, so the setting has to be
 * in place before each refresh. Some expectations depend on what the machine has installed.
 */
#include "ui/tools/LanguagePickers.h"

#include "core/Settings.h"
#include "language/AIWriter.h"
#include "language/SpeechLanguage.h"
#include "language/TranslationBroker.h"

#include <QComboBox>

#include <gtest/gtest.h>

using namespace kestrova;
using namespace kestrova::ui::tools;

namespace {

const std::string kMissingClaude = "Claude is chosen as the AI writer, but Claude Code isn't "
                                   "installed.";

// Puts the stored AI writer back when a test ends, also after a failed assertion. It reads the old
// value on construction, so declare it before the first write. A setting that was absent is
// removed again, not stored as an empty text.
struct RestoreWriter {
    std::optional<std::string> saved = Settings::stringValue(Settings::kAiWriter);
    ~RestoreWriter() {
        saved ? Settings::setString(Settings::kAiWriter, *saved)
              : Settings::remove(Settings::kAiWriter);
    }
};

} // namespace

TEST(AINotice, ReasonFirstThenWhoWrites) {
    struct Case {
        bool available;
        std::string writer;
        bool warning;
        std::string starts;
    };
    const std::vector<Case> cases{
        {true, "claude", false, "Written by Claude through Claude Code"},
        {false, "claude", true, "Claude is chosen as the AI writer"},
        {true, "apple", false, "Written by the on-device language model"},
        // Anything but exactly "claude" counts as the on-device writer.
        {true, "", false, "Written by the on-device language model"},
        {true, "Claude", false, "Written by the on-device language model"},
    };
    for (const auto& c : cases) {
        const auto line = aiNoticeLine(c.available, kMissingClaude, c.writer);
        EXPECT_EQ(line.warning, c.warning) << c.writer;
        // Searching backwards from position 0 can match only at the start, so 0 means the text
        // begins with the expected words.
        EXPECT_EQ(line.text.rfind(c.starts, 0), 0U) << line.text;
    }
}

TEST(LanguagePickers, TargetsMarkWhatOnlyClaudeWritesAndKeepTheChoice) {
    RestoreWriter restore;
    Settings::setString(Settings::kAiWriter, "apple");
    TargetLanguagePicker picker;
    auto* box = picker.findChild<QComboBox*>();
    ASSERT_NE(box, nullptr);
    // A code the box lacks gives index -1 and so an empty text, which fails the comparison instead
    // of crashing.
    const auto text = [&](const char* code) {
        return box->itemText(box->findData(QString::fromLatin1(code))).toStdString();
    };
    picker.refresh(SpeechLanguage("en-US"));
    EXPECT_EQ(text("bn"), "Bengali (needs Claude)");
    // Targets no installed pair produces from English need Claude too.
    EXPECT_EQ(text("hi"), "Hindi (needs Claude)");
    EXPECT_EQ(text("de"), "German (needs Claude)");
    // Spanish can lose its mark only through an installed pair, so this is skipped on a machine
    // without any.
    if (!TranslationBroker::installedPairs().empty()) {
        EXPECT_EQ(text("es"), "Spanish");
    }
    // Chosen before the second refresh, which must keep it although the item's text may change.
    picker.setCode("bn");

    Settings::setString(Settings::kAiWriter, "claude");
    picker.refresh(SpeechLanguage("en-US"));
    // Chosen but not found: still needed; chosen and found: not.
    EXPECT_EQ(text("bn"), AIWriter::usesClaude() ? "Bengali" : "Bengali (needs Claude)");
    EXPECT_EQ(picker.code(), "bn");
    EXPECT_EQ(picker.code(), "bn");

    // An unknown code clears the choice; Bengali does not stay selected.
    picker.setCode("xx");
    EXPECT_EQ(picker.code(), "");
}

TEST(LanguagePickers, SpeechLanguagesInTheSupportOrder) {
    SpeechLanguagePicker picker;
    auto* box = picker.findChild<QComboBox*>();
    const auto languages = SpeechSupport::languages();
    ASSERT_EQ(box->count(), int(languages.size()));
    // Stops here on an empty list, because back() below needs an element.
    ASSERT_FALSE(languages.empty());
    picker.setId(languages.back().id);
    EXPECT_EQ(picker.id(), languages.back().id);
    EXPECT_EQ(box->currentText().toStdString(), languages.back().label());
    picker.setId("tlh-QO");
    EXPECT_EQ(picker.id(), "");
}
