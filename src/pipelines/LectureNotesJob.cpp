/*
 * Transcribes a recording, has the AI writer turn it into study material and saves the results
 * beside each other. lectureNotes() runs the whole job: it asks for notes chunk by chunk, reduces
 * them to one bounded `material` text, and builds the summary, quiz and card requests from that.
 * The free-form answers are then read line by line by flashcards() and quizQuestions(), which
 * tolerate Markdown emphasis and skip or drop what does not fit. The quiz and card texts serve
 * twice, once in the Markdown document and once for the separate files. Nothing is written until
 * every answer is in.
 */
#include "LectureNotesJob.h"

#include "AIPipelines.h"
#include "core/QtStrings.h"
#include "core/Strings.h"
#include "language/LLM.h"
#include "language/SpeechEngine.h"
#include "language/Text.h"

#include <QRegularExpression>
#include <QString>

namespace kestrova {

namespace {

using Card = std::pair<std::string, std::string>;

// Serves twice: notes longer than this are condensed, and the condensed answer is cut to it, so
// the later requests never carry more material than this.
constexpr size_t kNotesWithoutCondensing = 6000;
// How much of the joined notes the condensing request carries. Of 12000 characters the last 3000
// do not reach the summary, quiz and cards, though the document still holds them.
constexpr int64_t kCondensedFrom = 9000;

const std::string kInstructions =
    "You turn lecture transcripts into clear, accurate study notes. Use concise Markdown. Never "
    "invent facts that are not in the text. No preamble.";

// A card line without emphasis, blanks at the ends and a list marker in front.
std::string cleanCardLine(std::string_view line) {
    // Only one marker is taken, and only at the very start, so the emphasis and outer blanks have
    // to go first: "- **Q: Why?**" becomes "- Q: Why?" and then "Q: Why?". Were the marker removed
    // first, it would eat one star of a line opening with "**".
    static const QRegularExpression marker(QStringLiteral("^([-*•]|\\d+[.)])\\s*"));
    QString text = qstring(line);
    text.remove(QStringLiteral("**"));
    text = qstring(Strings::trimmed(text.toStdString(), Strings::kBlanks));
    text.remove(marker);
    return Strings::trimmed(text.toStdString(), Strings::kBlanks);
}

const QRegularExpression& answerMark() {
    // The mark must open the line or follow a blank, so the "a:" inside "data:" is not taken for
    // an answer. That blank belongs to the match, which means capturedStart() already lies before
    // it.
    static const QRegularExpression mark(QStringLiteral("(^|\\s)(a|answer|back)\\s*\\d*\\s*:\\s*"),
                                         QRegularExpression::CaseInsensitiveOption);
    return mark;
}

// Works character by character, so the ampersands it adds are not escaped again. Quotes pass
// unchanged: the result is for text between tags, which is where quizPage() puts it, not for
// attribute values.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The minimum height of .r reserves the line for the verdict, so the page does not shift when a
// click fills it in.
constexpr std::string_view kPageStyle =
    "<style>\n"
    ":root{color-scheme:light dark;--bg:#fff;--fg:#1d1d1f;--mute:#6e6e73;--line:#d2d2d7;"
    "--ok:#1a7f37;--no:#c62828}\n"
    "@media (prefers-color-scheme:dark){:root{--bg:#1c1c1e;--fg:#f5f5f7;--mute:#a1a1a6;"
    "--line:#3a3a3c;--ok:#4cc26b;--no:#ff6b6b}}\n"
    "body{background:var(--bg);color:var(--fg);font:17px/1.45 -apple-system,system-ui,"
    "sans-serif;max-width:680px;margin:32px auto;padding:0 16px}\n"
    "h1{font-size:26px}\n"
    "h2{font-size:18px;margin:28px 0 10px}\n"
    ".mute{color:var(--mute)}\n"
    "button{display:block;width:100%;text-align:left;font:inherit;color:inherit;"
    "background:none;border:1px solid var(--line);border-radius:10px;padding:10px 14px;"
    "margin:6px 0;cursor:pointer}\n"
    "button.ok{border-color:var(--ok);color:var(--ok);font-weight:600}\n"
    "button.no{border-color:var(--no);color:var(--no)}\n"
    ".r{min-height:1.4em;font-weight:600}\n"
    "#score{font-weight:600;margin-top:28px}\n"
    "</style>";

constexpr std::string_view kPageScript =
    "<script>\n"
    "const sections=document.querySelectorAll('section');const total=sections.length;"
    "let right=0,answered=0;\n"
    "sections.forEach(s=>s.querySelectorAll('button').forEach(b=>b.addEventListener('click',()=>{"
    "if(s.dataset.answered)return;s.dataset.answered='1';answered++;"
    "const ok=b.dataset.ok==='1';if(ok)right++;"
    "b.classList.add(ok?'ok':'no');"
    "s.querySelectorAll('button[data-ok=\"1\"]').forEach(x=>x.classList.add('ok'));"
    "s.querySelector('.r').textContent=ok?'Right!':'Not quite: the right answer is marked.';"
    "if(answered===total)document.getElementById('score').textContent="
    "'You got '+right+' of '+total+'.';})));\n"
    "</script>";

} // namespace

std::vector<Card> pipelines::flashcards(std::string_view answer) {
    static const QRegularExpression questionMark(
        QStringLiteral("^(q|question|front)\\s*\\d*\\s*[:.)-]\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<Card> cards;
    // The question still waiting for its answer line. A new question replaces it, while unrelated
    // lines leave it alone: "Q: Why?", "Think first.", "A: Because." still makes one card.
    std::optional<std::string> pending;
    for (const std::string& raw : Strings::splitNonEmpty(answer, "\n")) {
        const QString line = qstring(cleanCardLine(raw));
        if (const auto question = questionMark.match(line); question.hasMatch()) {
            const QString rest = qstring(
                Strings::trimmed(line.mid(question.capturedEnd()).toStdString(), Strings::kBlanks));
            // Both sides on one line: "Q: Capital of France? | A: Paris" leaves "Capital of
            // France? | A: Paris" here. The mark starts at the blank before "A:", the separator is
            // trimmed off the front, and the card is "Capital of France?" with "Paris".
            if (const auto mark = answerMark().match(rest); mark.hasMatch()) {
                const std::string front =
                    Strings::trimmed(rest.left(mark.capturedStart()).toStdString(), " |;,");
                const std::string back =
                    Strings::trimmed(rest.mid(mark.capturedEnd()).toStdString(), Strings::kBlanks);
                if (!front.empty() && !back.empty()) {
                    cards.emplace_back(front, back);
                }
                pending.reset();
            } else {
                pending = rest.toStdString();
            }
            continue;
        }
        if (pending) {
            // An answer mark with nothing behind it keeps the question waiting, so "A:" followed
            // by "A: Paris" still completes the card.
            if (const auto mark = answerMark().match(line); mark.hasMatch()) {
                const std::string back =
                    Strings::trimmed(line.mid(mark.capturedEnd()).toStdString(), Strings::kBlanks);
                if (!pending->empty() && !back.empty()) {
                    cards.emplace_back(*pending, back);
                    pending.reset();
                    continue;
                }
            }
        }
        if (line.contains(QStringLiteral("::"))) {
            const QStringList parts = line.split(QStringLiteral("::"));
            // Exactly one "::" is accepted, because with more the border between the sides is
            // unclear. A line whose left side is just "front" is the format repeated, not a card.
            if (parts.size() == 2) {
                const std::string front = cleanCardLine(parts[0].toStdString());
                const std::string back = cleanCardLine(parts[1].toStdString());
                if (!front.empty() && !back.empty() && qstring(front).toLower() != u"front") {
                    cards.emplace_back(front, back);
                }
            }
        }
    }
    return cards;
}

// A tab parts the two sides and a line feed ends the card in the file, so either one inside a side
// would break the row.
std::string pipelines::ankiField(std::string_view side) {
    std::string field(side);
    for (char& c : field) {
        if (c == '\t' || c == '\n') {
            c = ' ';
        }
    }
    return field;
}

// Each line is tried as an option, then as an answer, and anything else opens a new question.
// Options and answers attach to the last question in the list and are ignored while there is none.
std::vector<pipelines::QuizQuestion> pipelines::quizQuestions(std::string_view answer) {
    // The blank after the mark is required. "Answer: B" does not match, since its A is followed by
    // a letter, and so goes on to the answer test.
    static const QRegularExpression option(QStringLiteral("^[A-Da-d][).:]\\s+"));
    static const QRegularExpression answerLine(
        QStringLiteral("^(correct\\s+)?answer\\s*[:\\-]\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression number(
        QStringLiteral("^(\\d+[.)]|q\\d*[:.)]|question\\s*\\d*[:.)])\\s*"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<QuizQuestion> questions;
    // The question being read is the last one; it stays only with two options or more.
    const auto keepLast = [&] {
        if (!questions.empty() && questions.back().options.size() < 2) {
            questions.pop_back();
        }
    };
    for (const std::string& raw : Strings::splitNonEmpty(answer, "\n")) {
        QString line = qstring(raw);
        line.remove(QStringLiteral("**"));
        line = qstring(Strings::trimmed(line.toStdString(), Strings::kBlanks));
        if (const auto match = option.match(line); match.hasMatch()) {
            if (!questions.empty()) {
                // The letter is dropped and the position in the list takes its place, so the
                // answer index counts the option lines in the order they were written.
                questions.back().options.push_back(line.mid(match.capturedEnd()).toStdString());
            }
            continue;
        }
        if (const auto match = answerLine.match(line); match.hasMatch()) {
            const QString letter =
                qstring(
                    Strings::trimmed(line.mid(match.capturedEnd()).toStdString(), Strings::kBlanks))
                    .toUpper();
            // Just the first character counts: "b) Paris" becomes "B) PARIS" and gives 1. Other
            // letters give -1 and leave the answer as it was. The empty check comes first because
            // front() needs a character.
            const qsizetype position =
                letter.isEmpty() ? -1 : QStringLiteral("ABCD").indexOf(letter.front());
            if (position >= 0 && !questions.empty()) {
                questions.back().answer = static_cast<int>(position);
            }
            continue;
        }
        // An introduction such as "Here are five questions:" also lands here as a question. Having
        // no options, it is dropped when the next question starts.
        keepLast();
        questions.push_back({line.remove(number).toStdString(), {}, std::nullopt});
    }
    // The final question has no successor to trigger the check, so it is made once more.
    keepLast();
    return questions;
}

// Title, questions and options are escaped before they enter the page, as they come from a file
// name and from the writer. Style and script are embedded, so the page needs no other file.
std::string pipelines::quizPage(const std::string& title,
                                const std::vector<QuizQuestion>& questions) {
    const std::string name = escaped(title);
    std::string page =
        "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><meta "
        "name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n<title>" +
        name + " quiz</title>\n" + std::string(kPageStyle) + "\n<h1>" + name +
        ": quiz</h1><p class=\"mute\">Tap an answer. Made with Kestrova.</p>\n";
    std::vector<std::string> sections;
    for (size_t i = 0; i < questions.size(); ++i) {
        const QuizQuestion& question = questions[i];
        std::string section =
            "<section><h2>" + std::to_string(i + 1) + ". " + escaped(question.question) + "</h2>";
        for (size_t k = 0; k < question.options.size(); ++k) {
            // An absent answer makes no button right. The letter shown comes from the position and
            // stops at F, which keeps the index inside "ABCDEF" however many options there are.
            const bool right = question.answer && static_cast<size_t>(*question.answer) == k;
            // Appended piece by piece: gcc 12 warns falsely (-Warray-bounds) on this chain of +.
            section.append(right ? "<button data-ok=\"1\">" : "<button data-ok=\"0\">")
                .append(1, "ABCDEF"[std::min<size_t>(k, 5)])
                .append(". ")
                .append(escaped(question.options[k]))
                .append("</button>");
        }
        sections.push_back(section + "<p class=\"r\"></p></section>");
    }
    // The script has to follow the sections: it collects them as soon as it runs, and placed
    // earlier it would find none and attach no clicks.
    return page + Strings::joined(sections, "\n") + "\n<p id=\"score\"></p>\n" +
           std::string(kPageScript) + "</html>\n";
}

namespace {

// What each answer may hold: a part's 4 to 10 bullets, a summary of a few sentences, five
// questions, eight cards. A writer that runs on is cut there.
constexpr int64_t kPartNotesCharacters = 8'000;
constexpr int64_t kSummaryCharacters = 2'000;
constexpr int64_t kQuizCharacters = 8'000;
constexpr int64_t kCardsCharacters = 6'000;

} // namespace

std::vector<std::filesystem::path> pipelines::lectureNotes(const LectureNotesRequest& request,
                                                           Reporter& reporter) {
    const Transcript transcript =
        SpeechEngine::transcribe(request.file, request.language, reporter, {0, 0.45});
    // The file name without its last extension: "week 3.mp4" gives the title "week 3".
    const std::string title = request.file.stem().string();
    std::string document = "# " + title + "\n\n";
    const std::string transcriptSection = "## Transcript\n\n" + transcript.timestampedText() + "\n";
    const RunContext& context = reporter.context();
    // Asked only after the transcription, so the transcript is saved even when there is no writer.
    if (!LLM::isAvailable()) {
        document += "> " + LLM::unavailableReason() +
                    " The transcript is below; notes, quiz and flashcards need an AI writer.\n\n" +
                    transcriptSection;
        return {pipelines::write(document, request.file, "notes", "md", context)};
    }
    const std::vector<std::string> chunks = LLM::chunks(transcript.plainText());
    std::vector<std::string> notes;
    const size_t n = chunks.size();
    // Counts from 1 so that k serves both the part label and the progress: after part 2 of 4 it
    // stands at 0.45 + 0.35 × 2 / 4 = 0.625, and the last part reaches 0.8. With no chunks the
    // loop is skipped and nothing is divided by zero.
    for (size_t k = 1; k <= n; ++k) {
        const std::string part = std::to_string(k) + " of " + std::to_string(n);
        reporter.status("Writing notes (part " + part + ")…");
        notes.push_back(Text::firstCharacters(
            LLM::ask("Lecture transcript, part " + part + ":\n\n" + chunks[k - 1] +
                         "\n\nWrite study notes for this part as 4 to 10 Markdown bullet points.",
                     kInstructions, 0.5, context),
            kPartNotesCharacters));
        reporter.progress(0.45 + 0.35 * static_cast<double>(k) / static_cast<double>(n));
    }
    // `material` is only what the later requests read; `notes` stays whole for the document.
    std::string material = Strings::joined(notes, "\n");
    if (Text::characterCount(material) > static_cast<int64_t>(kNotesWithoutCondensing)) {
        material = LLM::ask("Condense these study notes into at most 20 bullet points, keeping "
                            "every key idea:\n\n" +
                                Text::firstCharacters(material, kCondensedFrom),
                            kInstructions, 0.5, context);
        // The writer may ignore the limit of 20 bullets, so the length is enforced here as well.
        material = Text::firstCharacters(material, int64_t(kNotesWithoutCondensing));
    }
    reporter.status("Writing summary, quiz and flashcards…");
    const std::string summary = Text::firstCharacters(
        LLM::ask("Notes:\n" + material + "\n\nWrite a 3 to 5 sentence summary of the lecture.",
                 kInstructions, 0.5, context),
        kSummaryCharacters);
    reporter.progress(0.86);
    // The format asked for here is the one quizQuestions() reads, so change the two together. The
    // same goes for the card request below and flashcards().
    const std::string quiz = Text::firstCharacters(
        LLM::ask("Notes:\n" + material +
                     "\n\nWrite 5 multiple-choice questions to test understanding. For each: the "
                     "question, options A) to D) on separate lines, then 'Answer: <letter>'.",
                 kInstructions, 0.5, context),
        kQuizCharacters);
    reporter.progress(0.93);
    const std::string cardText = Text::firstCharacters(
        LLM::ask("Notes:\n" + material +
                     "\n\nWrite 8 flashcards that test the key facts. For each card write one "
                     "line 'Q: <question>' followed by one line 'A: <short answer>'. Nothing "
                     "else.",
                 kInstructions, 0.5, context),
        kCardsCharacters);

    const auto cards = pipelines::flashcards(cardText);
    std::vector<std::string> cardLines;
    std::string anki;
    for (const auto& [front, back] : cards) {
        cardLines.push_back("- **" + front + "** — " + back);
        // Only the Anki row needs its tabs and line feeds replaced; the Markdown list takes the
        // sides as they were read.
        anki += pipelines::ankiField(front) + "\t" + pipelines::ankiField(back) + "\n";
    }
    // The quiz goes in as the writer worded it, even if no question can be read from it, while the
    // flashcards are rebuilt from the parsed cards.
    document += "## Summary\n\n" + summary + "\n\n## Notes\n\n" + Strings::joined(notes, "\n\n") +
                "\n\n## Quiz\n\n" + quiz + "\n\n## Flashcards\n\n" +
                Strings::joined(cardLines, "\n") + "\n\n" + transcriptSection;

    const auto questions = pipelines::quizQuestions(quiz);
    const std::string page = questions.empty() ? "" : pipelines::quizPage(title, questions);
    // The order of this list is the order of the results: notes first and always present, then
    // cards and quiz when there are any.
    std::vector<pipelines::TextResult> results{{document, "notes", "md"}};
    if (!cards.empty()) {
        results.push_back({anki, "flashcards for Anki", "txt"});
    }
    if (!questions.empty()) {
        results.push_back({page, "quiz", "html"});
    }
    return pipelines::write(results, request.file, context);
}

} // namespace kestrova
