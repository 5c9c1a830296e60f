/*
 * Romanises Devanagari by rule. latin() gathers runs of Devanagari characters and hands each whole
 * run to word(), which lets pieces() split it into spelled syllables, lets dropSilentVowels() take
 * out the unspoken "a"s, and then tidies the joined spelling; cues() applies latin() to subtitles.
 * The order matters: vowels are dropped syllable by syllable, a division the joined string no
 * longer shows, and the last fixes look at the final letters. The only shared state is the
 * constant lookup tables.
 */
#include "captions/Hinglish.h"
#include "core/QtStrings.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <unordered_map>

namespace kestrova::captions::Hinglish {
namespace {

using Table = std::unordered_map<char32_t, std::string>;

// The tables are function-local statics: built once on the first call, under the language's
// thread-safe initialisation, and only read afterwards, so callers on several threads need no
// lock.
const Table& vowels() {
    static const Table table{{0x0905, "a"},  {0x0906, "aa"}, {0x0907, "i"},  {0x0908, "ee"},
                             {0x0909, "u"},  {0x090A, "oo"}, {0x090B, "ri"}, {0x090F, "e"},
                             {0x0910, "ai"}, {0x0913, "o"},  {0x0914, "au"}, {0x0911, "o"},
                             {0x090D, "e"}};
    return table;
}

// Vowel signs, which replace the inherent "a" of the consonant before them. They are spelled like
// the standalone letters in vowels(), so a sound reads the same at the start of a word and inside
// it.
const Table& matras() {
    static const Table table{{0x093E, "aa"}, {0x093F, "i"},  {0x0940, "ee"}, {0x0941, "u"},
                             {0x0942, "oo"}, {0x0943, "ri"}, {0x0947, "e"},  {0x0948, "ai"},
                             {0x094B, "o"},  {0x094C, "au"}, {0x0949, "o"},  {0x0945, "e"}};
    return table;
}

// Spellings without a vowel, which pieces() adds. Several letters share a spelling (0x091F and
// 0x0924 are both "t"), so the result can't be turned back into Devanagari.
const Table& consonants() {
    static const Table table{
        {0x0915, "k"},  {0x0916, "kh"},  {0x0917, "g"}, {0x0918, "gh"}, {0x0919, "n"},
        {0x091A, "ch"}, {0x091B, "chh"}, {0x091C, "j"}, {0x091D, "jh"}, {0x091E, "n"},
        {0x091F, "t"},  {0x0920, "th"},  {0x0921, "d"}, {0x0922, "dh"}, {0x0923, "n"},
        {0x0924, "t"},  {0x0925, "th"},  {0x0926, "d"}, {0x0927, "dh"}, {0x0928, "n"},
        {0x092A, "p"},  {0x092B, "ph"},  {0x092C, "b"}, {0x092D, "bh"}, {0x092E, "m"},
        {0x092F, "y"},  {0x0930, "r"},   {0x0932, "l"}, {0x0935, "v"},  {0x0936, "sh"},
        {0x0937, "sh"}, {0x0938, "s"},   {0x0939, "h"}, {0x0958, "q"},  {0x0959, "kh"},
        {0x095A, "gh"}, {0x095B, "z"},   {0x095C, "d"}, {0x095D, "rh"}, {0x095E, "f"},
        {0x095F, "y"}};
    return table;
}

// Keyed by the Latin spelling from consonants(), not by code point, for letters followed by a
// separate nukta sign: 0x091C gives "j" and the sign makes it "z", the same as the single code
// point 0x095B.
const std::unordered_map<std::string, std::string>& nuktas() {
    static const std::unordered_map<std::string, std::string> table{
        {"k", "q"}, {"kh", "kh"}, {"g", "gh"}, {"j", "z"}, {"d", "d"}, {"dh", "rh"}, {"ph", "f"}};
    return table;
}

constexpr char32_t kNukta = 0x093C;
constexpr char32_t kVirama = 0x094D;

struct Piece {
    bool syllable = false;
    std::string consonant; // syllable: its letters; raw: the text
    std::string vowel;
    // True only while `vowel` is the unwritten "a". dropSilentVowels() removes just these, so a
    // vowel sign present in the text survives it.
    bool inherent = false;
};

bool isDevanagari(char32_t c) {
    return c >= 0x0900 && c <= 0x097F;
}

bool startsWithVowel(const std::string& text) {
    return !text.empty() && std::string_view("aeiou").find(text.front()) != std::string_view::npos;
}

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// `end`.
bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Scans once from left to right and doesn't look at replaced text again: "aaa" with "aa" to "a"
// gives "aa". `from` must not be empty, or the search would stop advancing.
std::string replaceAll(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(from, at)) != std::string::npos;
         at = found + from.size()) {
        out.append(text, at, found - at);
        out.append(to);
    }
    out.append(text, at, std::string::npos);
    return out;
}

std::string utf8(char32_t c) {
    return QString::fromUcs4(&c, 1).toStdString();
}

// The word as syllables (a consonant with its vowel sign, or the inherent "a") and other
// letters, each spelled in Latin.
std::vector<Piece> pieces(std::string_view devanagari) {
    const QList<uint> scalars = qstring(devanagari).toUcs4();
    std::vector<Piece> pieces;
    size_t i = 0;
    const size_t n = size_t(scalars.size());
    while (i < n) {
        const auto c = char32_t(scalars[qsizetype(i)]);
        if (const auto consonant = consonants().find(c); consonant != consonants().end()) {
            std::string letters = consonant->second;
            ++i;
            if (i < n && scalars[qsizetype(i)] == kNukta) {
                if (const auto nukta = nuktas().find(letters); nukta != nuktas().end()) {
                    letters = nukta->second;
                }
                // The sign is consumed even when the letter has no nukta spelling; the letter then
                // keeps its plain one.
                ++i;
            }
            if (i >= n) {
                pieces.push_back({true, letters, "a", true});
            } else if (scalars[qsizetype(i)] == kVirama) {
                // A virama cancels the inherent vowel, which leaves a bare consonant: the first
                // half of a cluster.
                pieces.push_back({true, letters, "", false});
                ++i;
            } else if (const auto sign = matras().find(char32_t(scalars[qsizetype(i)]));
                       sign != matras().end()) {
                pieces.push_back({true, letters, sign->second, false});
                ++i;
            } else {
                // The next character belongs to another piece, so it isn't consumed here; the loop
                // reads it on its next turn.
                pieces.push_back({true, letters, "a", true});
            }
            continue;
        }
        if (const auto vowel = vowels().find(c); vowel != vowels().end()) {
            pieces.push_back({false, vowel->second, "", false});
        } else if (c == 0x0901 || c == 0x0902) {
            pieces.push_back({false, "n", "", false});
        } else if (c == 0x0903) {
            pieces.push_back({false, "h", "", false});
        } else if (c == kNukta || c == kVirama) {
            // A stray sign adds nothing.
        } else if (c >= 0x0966 && c <= 0x096F) {
            // Devanagari digits map by offset: 0x0967 is one past 0x0966 and gives "1".
            pieces.push_back({false, std::string(1, char('0' + (c - 0x0966))), "", false});
        } else {
            pieces.push_back({false, utf8(c), "", false});
        }
        ++i;
    }
    return pieces;
}

// Drops the inherent "a" that is not spoken: at the end of the word (but after a cluster
// ending in y, r or v) and between a vowel and a syllable with its own vowel.
void dropSilentVowels(std::vector<Piece>& pieces) {
    const size_t count = pieces.size();
    // A word of one syllable keeps its "a", otherwise a lone consonant would be left without a
    // vowel. The end is handled before the middle because the loop below relies on it: in ka-ma-la
    // the last "a" goes first, so "ma" is no longer followed by a spoken vowel and the word stays
    // "kamal", not "kaml".
    if (count >= 2) {
        Piece& lastPiece = pieces.back();
        if (lastPiece.syllable && lastPiece.inherent) {
            const Piece& before = pieces[count - 2];
            // In chi-t-ra the bare "t" before "r" makes a cluster that can't be spoken without its
            // vowel, so "chitra" keeps the final "a".
            const bool cluster = before.syllable && before.vowel.empty() &&
                                 (lastPiece.consonant == "y" || lastPiece.consonant == "r" ||
                                  lastPiece.consonant == "v");
            if (!cluster) {
                lastPiece.vowel.clear();
                lastPiece.inherent = false;
            }
        }
    }
    if (count >= 3) {
        // Runs from right to left over the inner pieces, so k - 1 and k + 1 always exist. In
        // la-da-kaa the middle "a" stands between two spoken vowels and goes, giving "ladkaa". `k`
        // is signed because it may step below zero.
        long k = long(count) - 2;
        while (k >= 1) {
            Piece& piece = pieces[size_t(k)];
            const Piece& before = pieces[size_t(k - 1)];
            const Piece& after = pieces[size_t(k + 1)];
            // A raw piece holds its letters in `consonant`, so a standalone vowel there counts as
            // a vowel, while the "n" of a nasal sign doesn't.
            const bool beforeVowel =
                before.syllable ? !before.vowel.empty() : startsWithVowel(before.consonant);
            if (piece.syllable && piece.inherent && beforeVowel && after.syllable &&
                !after.vowel.empty()) {
                piece.vowel.clear();
                piece.inherent = false;
                // The piece just before is now followed by one without a vowel and could not lose
                // its own, so it is skipped.
                k -= 2;
            } else {
                k -= 1;
            }
        }
    }
}

} // namespace

std::string word(std::string_view devanagari) {
    std::vector<Piece> parts = pieces(devanagari);
    dropSilentVowels(parts);
    std::string out;
    for (const Piece& piece : parts) {
        out += piece.consonant + piece.vowel;
    }
    // The rules below count bytes: the result is ASCII unless raw non-Latin text was copied.
    if (endsWith(out, "ie")) {
        out = out.substr(0, out.size() - 2) + "iye";
    }
    // Short words are settled by length: "kaa" becomes "ka", "bhee" becomes "bhi" below, and the
    // three letters of "kee" stay.
    if (out.size() == 3 && endsWith(out, "aa")) {
        out.pop_back();
    }
    if (out.size() > 3 && endsWith(out, "ee")) {
        out = out.substr(0, out.size() - 2) + "i";
    }
    if (out.size() < 4) {
        return out;
    }
    // The first two bytes are left out of the search, so a long vowel near the start survives:
    // "kaam" is split into "ka" and "am" and stays, while "ladkaa" becomes "ladka". "chaahiye" has
    // its "aa" after the "ch" and becomes "chahiye".
    std::string rest = replaceAll(replaceAll(out.substr(2), "aa", "a"), "ee", "i");
    return out.substr(0, 2) + rest;
}

std::string latin(std::string_view text) {
    const QString input = qstring(text);
    bool any = false;
    for (const char32_t c : input.toUcs4()) {
        any = any || isDevanagari(c);
    }
    if (!any) {
        return std::string(text);
    }
    std::string out;
    std::string buffer;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, input);
    qsizetype from = 0;
    // Walks by grapheme, so a consonant and its signs reach the buffer together. word() is called
    // only when the run ends, since its rules for the end of a word need the real last syllable.
    while (finder.toNextBoundary() != -1) {
        const QString character = input.mid(from, finder.position() - from);
        from = finder.position();
        bool wordCharacter = true;
        for (const char32_t c : character.toUcs4()) {
            // One scalar outside the range makes the whole grapheme ordinary text. The dandas lie
            // inside the range but are punctuation, so they end a word too.
            wordCharacter = wordCharacter && isDevanagari(c) && c != 0x0964 && c != 0x0965;
        }
        if (wordCharacter) {
            buffer += character.toStdString();
            continue;
        }
        if (!buffer.empty()) {
            out += word(buffer);
            buffer.clear();
        }
        out += character == QChar(0x0964) ? std::string(".") : character.toStdString();
    }
    if (!buffer.empty()) {
        out += word(buffer);
    }
    return out;
}

std::vector<Cue> cues(std::vector<Cue> list) {
    for (Cue& cue : list) {
        if (cue.words.empty()) {
            cue.text = latin(cue.text);
            continue;
        }
        // With timed words, the text is rebuilt from them with single spaces, so it matches the
        // words exactly; the old text is not read.
        std::string text;
        for (size_t i = 0; i < cue.words.size(); ++i) {
            Word& w = cue.words[i];
            w.text = latin(w.text);
            text += (i > 0 ? " " : "") + w.text;
        }
        cue.text = text;
    }
    return list;
}

} // namespace kestrova::captions::Hinglish
