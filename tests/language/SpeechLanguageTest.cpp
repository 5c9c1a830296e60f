/*
 * Checks how speech languages are named, sorted, picked for a locale and matched to pocketsphinx
 * models on disk. The naming and sorting tests use fixed identifiers, the model test fills a
 * scratch folder of its own, and the last test reads the models of the computer it runs on, so it
 * fails where the English one isn't installed.
 */
#include "language/SpeechLanguage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace kestrova;

namespace {

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
std::vector<std::string> ids(const std::vector<SpeechLanguage>& list) {
    std::vector<std::string> result;
    for (const auto& language : list) {
        result.push_back(language.id);
    }
    return result;
}

} // namespace

TEST(SpeechLanguage, NamesComeFromTheTableElseTheIdentifier) {
    EXPECT_EQ(SpeechLanguage("en-US").name, "English (US)");
    EXPECT_EQ(SpeechLanguage("hi-IN-translit").name, "Hinglish (Hindi in English letters)");
    EXPECT_EQ(SpeechLanguage("xx-YY").name, "xx-YY");
    // A name passed in wins over the one in the table.
    EXPECT_EQ(SpeechLanguage("en-US", "Mine").name, "Mine");
}

TEST(SpeechSupport, SortsEnglishThenIndianThenByName) {
    // "en-IN" is English; "mul-IN" and "hi-IN-translit" are Indian; names compare by bytes
    // ("English (India)" before "English (US)").
    EXPECT_EQ(ids(SpeechSupport::sorted({"fr-FR", "mul-IN", "de-DE", "en-IN", "hi-IN-translit",
                                         "en-US", "bn-IN", "xx-YY", "de-DE"})),
              (std::vector<std::string>{"en-IN", "en-US", "bn-IN", "hi-IN-translit", "mul-IN",
                                        "fr-FR", "de-DE", "xx-YY"}));
}

TEST(SpeechSupport, PreferredFollowsTheLocale) {
    const auto list = SpeechSupport::sorted({"en-GB", "fr-FR", "fr-BE"});
    const struct {
        std::string locale;
        std::string id;
    } cases[] = {
        {"fr_BE", "fr-BE"}, // exact
        {"fr_CA", "fr-FR"}, // first of the language, in list order
        {"ja_JP", "en-US"}, // nothing of the language: en-US even when unlisted
        {"C", "en-GB"},     // no language code: English
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(SpeechSupport::preferredIn(list, c.locale).id, c.id);
    }
    EXPECT_EQ(SpeechSupport::preferredIn({}, "fr_CA"), SpeechLanguage("en-US"));
}

TEST(SpeechSupport, ListsOnlyCompletelyInstalledModels) {
    test::ScratchDir root;
    // A model is three things under its code: a folder of the same name holding "mdef", the
    // ".lm.bin" file and the dictionary. Leaving out one of them must hide the whole model.
    const auto make = [&](const std::string& code, bool complete) {
        std::filesystem::create_directories(root / code / code);
        test::writeFile(root / code / code / "mdef", "x");
        test::writeFile(root / code / (code + ".lm.bin"), "x");
        if (complete) {
            test::writeFile(root / code / ("cmudict-" + code + ".dict"), "x");
        }
    };
    make("en-us", true);
    make("fr-fr", false); // no dictionary
    // The folder is "en-us" on disk, but the identifier comes back as "en-US".
    EXPECT_EQ(SpeechSupport::installed(root.path()), std::vector<std::string>{"en-US"});
    const auto model = SpeechSupport::model("en-US", root.path());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->acoustic, root / "en-us" / "en-us");
    EXPECT_FALSE(SpeechSupport::model("fr-FR", root.path()));
    // An identifier with path parts finds no model.
    EXPECT_FALSE(SpeechSupport::model("../en-us", root.path()));
}

TEST(SpeechSupport, ThisComputerOffersItsInstalledEnglish) {
    const auto list = SpeechSupport::languages();
    EXPECT_EQ(ids(list), SpeechSupport::installed());
    ASSERT_FALSE(list.empty()) << "pocketsphinx-en-us is not installed";
    EXPECT_EQ(list.front(), SpeechLanguage("en-US"));
    EXPECT_EQ(SpeechSupport::engine("en-US"), SpeechSupport::Engine::onDevice);
    // This also relies on no French model being installed here.
    EXPECT_FALSE(SpeechSupport::engine("fr-FR"));
    EXPECT_EQ(SpeechLanguage::byID("en-US").name, "English (US)");
    EXPECT_EQ(SpeechLanguage::byID(""), SpeechLanguage::preferred());
}
