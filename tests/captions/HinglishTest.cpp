/*
 * Checks the conversion of Devanagari captions to Latin letters at three levels: single words,
 * running text with punctuation, and whole cues. Hinglish::word carries the spelling rules, latin
 * keeps what lies between the words, and cues applies the conversion while keeping the timings.
 */
#include "captions/Hinglish.h"

#include <gtest/gtest.h>

namespace kestrova::captions {
namespace {

TEST(Hinglish, Words) {
    struct Case {
        const char* devanagari;
        const char* latin;
    };
    // The unwritten vowel a is dropped at the end of kamal and inside samajhna, but kept after the
    // final clusters of satya, mitra and tatva and in the lone letter ka. Long vowels are doubled
    // in paani and kee, yet single in khana and thik, after an aspirated consonant. A y joins i to
    // a following e, as in liye.
    for (const Case c : {Case{"हिंदी", "hindi"},
                         Case{"भारत", "bharat"},
                         Case{"कमल", "kamal"},
                         Case{"समझना", "samajhna"},
                         Case{"नमस्ते", "namaste"},
                         Case{"क्या", "kya"},
                         Case{"धन्यवाद", "dhanyavad"},
                         Case{"प्यार", "pyar"},
                         Case{"दुनिया", "duniya"},
                         Case{"कर्म", "karm"},
                         Case{"संत", "sant"},
                         Case{"नहीं", "nahin"},
                         Case{"की", "kee"},
                         Case{"पानी", "paani"},
                         Case{"बाज़ार", "baazar"},
                         Case{"ज़िंदगी", "zindagi"},
                         Case{"कीजिए", "keejiye"},
                         Case{"१२३", "123"},
                         Case{"सत्य", "satya"},
                         Case{"मित्र", "mitra"},
                         Case{"तत्व", "tatva"},
                         Case{"क", "ka"},
                         Case{"क़लम", "qalam"},
                         Case{"ल़", "la"},
                         Case{"खाना", "khana"},
                         Case{"ठीक", "thik"},
                         Case{"लिए", "liye"},
                         Case{"का", "ka"},
                         Case{"थी", "thi"}}) {
        SCOPED_TRACE(c.devanagari);
        EXPECT_EQ(Hinglish::word(c.devanagari), c.latin);
    }
}

TEST(Hinglish, Texts) {
    EXPECT_EQ(Hinglish::latin("hello, world"), "hello, world");
    // A single danda becomes a full stop, while the double danda in the next check is copied as it
    // is.
    EXPECT_EQ(Hinglish::latin("मैं ठीक हूँ। आप कैसे हैं?"), "main thik hoon. aap kaise hain?");
    EXPECT_EQ(Hinglish::latin("भारत॥"), "bharat॥");
    // A cluster mixing Devanagari with a joiner is a separator, copied unchanged.
    EXPECT_EQ(Hinglish::latin("कमल\u200Dभारत"), "kam"
                                                "ल\u200D"
                                                "bharat");
}

TEST(Hinglish, Cues) {
    std::vector<Cue> cues{Cue(1, 2, {Word("नमस्ते,", 1, 1.5), Word("भारत", 1.5, 2)}, "नमस्ते,  भारत!"),
                          Cue(3, 4, {}, "कमल  फूल")};
    const auto out = Hinglish::cues(cues);
    // With words present, the text is rebuilt from them with single spaces, so the double space
    // and the exclamation mark of the original text are gone. The second cue has no words, so its
    // text is converted in place and keeps both spaces.
    EXPECT_EQ(out[0].text, "namaste, bharat");
    EXPECT_EQ(out[0].words[1].text, "bharat");
    EXPECT_EQ(out[0].words[1].start, 1.5);
    EXPECT_EQ(out[1].text, "kamal  phool");
    EXPECT_TRUE(Hinglish::cues({}).empty());
}

} // namespace
} // namespace kestrova::captions
