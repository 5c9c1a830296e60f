#pragma once
// The word pass of the caption renderer as values: for one word of a page at one moment,
// whether it shows, its colour, its animation and how it is marked. Pure functions of
// their inputs; the renderer draws what they give.

#include "captions/CaptionCanvas.h"
#include "captions/CaptionStyle.h"
#include "language/Transcript.h"

#include <QColor>

#include <optional>

namespace kestrova::captions {

// 1 − (1 − min(x, 1))³ for x > 0, else 0.
double ease(double x);

struct WordInput {
    const CaptionLook& look;
    const CaptionStyleSpec& row;
    double bs = 0;      // base font size
    int pageIndex = 0;  // the page's index in the overlay
    int current = -1;   // the spoken word's index in the page, −1 before any
    int index = 0;      // this word's index in the page
    double t = 0;       // seconds
    int characters = 0; // of the word's shown text
};

struct WordEffect {
    bool drawn = true;
    QColor color;
    double alpha = 1, scale = 1, dx = 0, dy = 0;
    bool box = false;                // the accent box behind the spoken word
    std::optional<double> marker;    // sweep of the marker stroke, 0…1
    std::optional<double> underline; // growth of the underline bar, 0…1
    int typed = -1;                  // characters shown; −1: all
    bool outline = false;            // the dark stroke
    std::optional<Shadow> shadow;
    bool extrude = false;
    bool glitchCopies = false;
    bool hollow = false;               // only a thin white outline
    std::optional<double> karaokeFill; // fill fraction; absent: no fill
    std::optional<double> emojiScale;  // the key-word emoji's growth; absent: none
};

WordEffect wordEffect(const WordInput& in, const Word& word);

} // namespace kestrova::captions
