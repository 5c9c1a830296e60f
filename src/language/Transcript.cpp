#include "Transcript.h"

namespace kestrova {

Cue::Cue(double start, double end, std::vector<Word> words, std::optional<std::string> text)
    : start(start), end(end), words(std::move(words)) {
    if (text) {
        this->text = std::move(*text);
        return;
    }
    for (const Word& word : this->words) {
        if (!this->text.empty()) {
            this->text += ' ';
        }
        this->text += word.text;
    }
}

} // namespace kestrova
