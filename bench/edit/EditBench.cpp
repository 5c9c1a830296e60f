// The AI editor on a long talk: planning against transcription alone, and rendering the kept
// stretches (the ffmpeg program cuts the same stretches in bench/edit/run.sh).
//   kestrova_edit_bench transcribe <talk>
//     transcribes the talk (a fresh process, so nothing is cached)
//   kestrova_edit_bench plan <talk> <plan file>
//     plans the edit (pauses, fillers, retakes) and writes the plan: the duration on the first
//     line, then one "lower upper" line per enabled cut; the cuts by kind go to "<plan file>.cuts"
//   kestrova_edit_bench stretches <plan file>
//     prints the kept stretches of a plan, one "lower upper" line each
//   kestrova_edit_bench render <talk> <plan file> <output folder>
//     renders the plan without captions

#include "core/Reporter.h"
#include "language/SpeechEngine.h"
#include "pipelines/EditPlan.h"
#include "pipelines/EditRender.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

using namespace kestrova;
namespace fs = std::filesystem;
using pipelines::EditCut;
using pipelines::EditPlan;

namespace {

EditPlan readPlan(const fs::path& file) {
    std::ifstream in(file);
    EditPlan plan;
    in >> plan.duration;
    for (double lower = 0, upper = 0; in >> lower >> upper;) {
        plan.cuts.emplace_back(SecondsRange{lower, upper}, EditCut::Kind::pause, "");
    }
    return plan;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string op = argc > 1 ? argv[1] : "";
    const bool known = (op == "transcribe" && argc == 3) || (op == "plan" && argc == 4) ||
                       (op == "stretches" && argc == 3) || (op == "render" && argc == 5);
    if (!known) {
        std::fprintf(stderr, "usage: %s transcribe|plan|stretches|render …\n", argv[0]);
        return 2;
    }
    try {
        RunContext context;
        if (op == "render") {
            context.folderOverride = fs::path(argv[4]);
        }
        auto reporter = Reporter::make([](auto, auto) {}, context);
        const SpeechLanguage english("en-US");
        if (op == "transcribe") {
            const Transcript transcript = SpeechEngine::transcribe(argv[2], english, *reporter);
            std::fprintf(stderr, "%zu words\n", transcript.words.size());
        } else if (op == "plan") {
            const EditPlan plan =
                pipelines::planEdit(argv[2], english, pipelines::EditSettings{}, *reporter);
            std::ofstream out(argv[3]);
            out.precision(17);
            out << plan.duration << "\n";
            std::map<std::string, int> kinds;
            for (const EditCut& cut : plan.cuts) {
                out << cut.range.lower << " " << cut.range.upper << "\n";
                ++kinds[std::string(pipelines::rawValue(cut.kind))];
            }
            std::ofstream summary(std::string(argv[3]) + ".cuts");
            summary.setf(std::ios::fixed);
            summary.precision(1);
            for (const auto& [kind, count] : kinds) {
                summary << kind << " " << count << ", ";
            }
            summary << "kept " << plan.kept() << " of " << plan.duration << " s\n";
        } else if (op == "stretches") {
            for (const SecondsRange& stretch : pipelines::keptStretches(readPlan(argv[2]))) {
                std::printf("%.6f %.6f\n", stretch.lower, stretch.upper);
            }
        } else {
            pipelines::renderEdit(argv[2], readPlan(argv[3]), std::nullopt, std::nullopt,
                                  *reporter);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
