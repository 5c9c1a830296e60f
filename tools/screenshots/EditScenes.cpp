// The AI video editor reviewing its cuts and the shorts maker choosing its moments, each
// with a proposal handed to the page as the find step would.
#include "Scenes.h"

#include "ui/tools/AIVideoEditorView.h"
#include "ui/tools/Pages.h"
#include "ui/tools/ShortsMakerView.h"

#include <memory>

namespace kestrova::screenshots {

namespace {

using pipelines::EditCut;
using Kind = EditCut::Kind;

// A three-minute talk, small enough to make quickly.
std::filesystem::path longTalk(Context& context) {
    // Both scenes ask for the same name, so the clip is encoded once and shared. Its 192 seconds
    // reach past the last cut (141.5) and the last moment (181.6) proposed below.
    return context.media("Team update.mp4",
                         {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=192", "-f",
                          "lavfi", "-i", "sine=frequency=220:duration=192", "-c:v", "libx264",
                          "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                          "-shortest"});
}

// View must be the very type that makeToolPage builds for `id`: the static_cast below isn't
// checked at run time. The page is made without a parent, so the returned pointer is its owner.
template <typename View>
std::unique_ptr<View> page(Context& context, ToolID id, const std::filesystem::path& file) {
    ToolSession& session = context.store().session(id);
    // The session belongs to the store and may still hold files or a finished job from an earlier
    // scene, so both are replaced before the page is built on it.
    session.setFiles({file});
    session.job().reset();
    std::unique_ptr<View> view(
        static_cast<View*>(ui::tools::makeToolPage(ToolIDs::info(id), session, nullptr)));
    view->resize(1000, 900);
    view->show();
    return view;
}

} // namespace

KESTROVA_SCENE("ai-edit-plan", [](Context& context) {
    auto view =
        page<ui::tools::AIVideoEditorView>(context, ToolID::aiVideoEditor, longTalk(context));
    pipelines::EditPlan plan;
    plan.duration = 192.4;
    // Start, end, kind, text and whether the cut is switched on, in time order and without
    // overlaps. The texts of the pauses give their rounded length: 44.2 to 45.03 is 0.83, written
    // as 0.8 s. Two cuts are off, so both states of a row are in the picture.
    const std::vector<std::tuple<double, double, Kind, const char*, bool>> cuts{
        {3.1, 4.4, Kind::pause, "1.3 s of silence", true},
        {11.62, 11.98, Kind::filler, "um", true},
        {18.4, 19.1, Kind::repeatWord, "I I", true},
        {26.0, 31.7, Kind::retake, "So the plan for the next quarter is, no, let me start again",
         true},
        {44.2, 45.03, Kind::pause, "0.8 s of silence", false},
        {52.8, 53.1, Kind::filler, "uh", true},
        {71.5, 83.2, Kind::asked, "The pricing will change in March for every plan we sell", true},
        {102.0, 118.6, Kind::shorten, "Before we start, a quick word about the office move", false},
        {140.3, 141.5, Kind::pause, "1.2 s of silence", true},
    };
    for (const auto& [from, to, kind, text, on] : cuts) {
        // The tuple's order of kind, text and switch follows what EditCut is built from; the two
        // times become its range first.
        plan.cuts.emplace_back(SecondsRange{from, to}, kind, text, on);
    }
    // Handing over the plan takes the place of the find step, so no speech has to be recognised
    // and the cuts are the same on each run.
    view->takePlan(plan);
    context.shoot(*view, QStringLiteral("ai-edit-plan"), {1000, 1500}, 800);
});

KESTROVA_SCENE("ai-shorts-moments", [](Context& context) {
    auto view = page<ui::tools::ShortsMakerView>(context, ToolID::shortsMaker, longTalk(context));
    // Start, end, spoken text and hook. The second and third moments overlap on purpose of the
    // data, from 65.2 to 70.5, so the page has to cope with shared seconds.
    const std::vector<std::tuple<double, double, const char*, const char*>> found{
        {4.2, 33.8,
         "Why do your videos never get views? It is not the camera and it is not the edit. It "
         "is the first three seconds.",
         "Why nobody watches your videos"},
        {41.0, 70.5, "Here is what we changed last month, and the numbers surprised all of us.",
         ""},
        {65.2, 97.9,
         "Stop making long introductions. Say the one thing people came for, then show them how, "
         "step by step, with nothing in between.",
         "Stop doing this"},
        {120.4, 148.0, "A quick word about the office move before we finish.", ""},
        {150.1, 181.6,
         "The secret is a strong opening line. Write ten of them and keep the one that makes you "
         "want to watch.",
         "The 10-line trick"},
    };
    std::vector<ui::tools::MomentChoice> moments;
    for (const auto& [from, to, text, hook] : found) {
        ui::tools::MomentChoice moment;
        moment.clip.range = {from, to};
        moment.clip.text = text;
        moment.hook = hook;
        // A moment starts out chosen when it has a hook. Of the five, the first, third and fifth
        // are included; the second and fourth have an empty hook and stay unchosen.
        moment.include = !std::string(hook).empty();
        moments.push_back(moment);
    }
    view->takeMoments(moments);
    // The height of 1500 replaces the 900 that page() gave the view, leaving room for the whole
    // list.
    context.shoot(*view, QStringLiteral("ai-shorts-moments"), {1000, 1500}, 800);
});

} // namespace kestrova::screenshots
