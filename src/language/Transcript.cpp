#include "Transcript.h"

namespace kestrova {

Cue::Cue(double from, double to, std::vector<Word> timed, std::optional<std::string> shown)
    : start(from), end(to), words(std::move(timed)) {
    if (shown) {
        text = std::move(*shown);
        return;
    }
    for (const Word& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word.text;
    }
}

} // namespace kestrova
