#pragma once
// The two speech libraries behind TTSEngine. Each call takes its engine's lock for the
// whole utterance; voices are listed once per process (the libraries' voice sets are fixed
// once loaded). Internal to the language library.

#include "TTSEngine.h"

#include <stop_token>
#include <string>
#include <vector>

namespace kestrova::synth {

// flite's English voices, slt first.
const std::vector<Voice>& fliteVoices();
// `text` spoken by the flite voice `name` ("slt"). Throws KestrovaError, or Cancelled when
// `stop` is asked for while the sound is made. `spoken`, when given, hears the share of the
// sound made so far (0…1) as the vocoder goes.
Speech fliteSpeak(const std::string& text, const std::string& name, float speed, float pitch,
                  std::stop_token stop = {}, const TTSEngine::PartProgress& spoken = {});

// The phones of an English word from flite's lexicon and letter-to-sound rules, in the CMU
// dictionary's notation without stress marks ("HH AH L OW"); empty when flite has none.
std::string flitePhones(const std::string& word);

// espeak-ng's voices, English ones included (ranked after flite's).
const std::vector<Voice>& espeakVoices();
// `text` spoken by the espeak-ng voice file `file` ("roa/es"). Throws KestrovaError.
Speech espeakSpeak(const std::string& text, const std::string& file, float speed, float pitch);

} // namespace kestrova::synth
