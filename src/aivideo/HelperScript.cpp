/*
 * Holds the Python program that does the model work and puts it on disk for the interpreter. Its
 * "encode" command turns each prompt into a 512-row tensor and saves them all as prompts.pt in the
 * job's work folder; "render" loads that file, so encoding must come first with the same scenes in
 * the same order. Rendering leaves numbered JPEG frames in one folder per scene id, the form
 * writeClip() reads. Commands report through send(), whose JSON lines parseHelperLine()
 * understands, and an exception becomes an "error" event and exit status 1.
 */
#include "HelperScript.h"

#include "core/Output.h"

namespace kestrova::VideoModel {

namespace {
constexpr std::string_view kScriptText = R"PY(
# Kestrova's AI-video helper: runs the local video model for one command and reports on
# standard output, one JSON object per line. It never uses the network.
import gc
import html
import json
import os
import re
import sys
import time
import traceback

for _name, _value in (("PYTORCH_ENABLE_MPS_FALLBACK", "1"), ("HF_HUB_OFFLINE", "1"),
                      ("TRANSFORMERS_OFFLINE", "1"), ("HF_HUB_DISABLE_TELEMETRY", "1"),
                      ("TOKENIZERS_PARALLELISM", "false")):
    os.environ.setdefault(_name, _value)

import torch
import torch.nn.functional as F

CHUNK = int(os.environ.get("KESTROVA_ATTENTION_CHUNK", "1024"))
_attention = F.scaled_dot_product_attention


def chunked_attention(query, key, value, attn_mask=None, dropout_p=0.0, is_causal=False,
                      scale=None, **kwargs):
    # Attention over a long shot split into query chunks: the same result in far less memory.
    n = query.shape[-2]
    if query.device.type != "cuda" or n <= 2 * CHUNK or attn_mask is not None or is_causal:
        return _attention(query, key, value, attn_mask=attn_mask, dropout_p=dropout_p,
                          is_causal=is_causal, scale=scale, **kwargs)
    out = torch.empty(query.shape[:-1] + (value.shape[-1],), device=query.device,
                      dtype=query.dtype)
    for i in range(0, n, CHUNK):
        out[..., i:i + CHUNK, :] = _attention(query[..., i:i + CHUNK, :], key, value,
                                              dropout_p=dropout_p, scale=scale, **kwargs)
    return out


F.scaled_dot_product_attention = chunked_attention


def send(event, **values):
    print(json.dumps(dict(event=event, **values)), flush=True)


def clean(text):
    try:
        import ftfy
        text = ftfy.fix_text(text)
    except Exception:
        pass
    text = html.unescape(html.unescape(text)).strip()
    return re.sub(r"\s+", " ", text).strip()


def check(job):
    import diffusers
    import transformers
    send("check", torch=torch.__version__, diffusers=diffusers.__version__,
         transformers=transformers.__version__, gpu=torch.cuda.is_available())


def encode(job):
    from transformers import AutoTokenizer, UMT5EncoderModel
    model = job["model"]
    device = job.get("encoder_device") or "cpu"
    if device == "cuda" and not torch.cuda.is_available():
        device = "cpu"
    send("stage", text="Reading the scene descriptions\u2026")
    tokenizer = AutoTokenizer.from_pretrained(os.path.join(model, "tokenizer"))
    encoder = UMT5EncoderModel.from_pretrained(os.path.join(model, "text_encoder"),
                                               torch_dtype=torch.bfloat16,
                                               low_cpu_mem_usage=True)
    if device != "cpu":
        encoder = encoder.to(device)
    encoder.eval()
    texts = [clean(scene["prompt"]) for scene in job["scenes"]] + [clean(job["negative"])]
    kept = []
    with torch.no_grad():
        for i, text in enumerate(texts):
            tokens = tokenizer(text, padding="max_length", max_length=512, truncation=True,
                               add_special_tokens=True, return_attention_mask=True,
                               return_tensors="pt")
            m = int(tokens.attention_mask.sum())
            hidden = encoder(tokens.input_ids.to(device),
                             tokens.attention_mask.to(device)).last_hidden_state[0, :m]
            rows = torch.zeros(512, hidden.shape[-1], dtype=torch.bfloat16)
            rows[:m] = hidden.to("cpu", torch.bfloat16)
            kept.append(rows)
            send("encoded", index=i + 1, count=len(texts))
    torch.save({"scenes": kept[:-1], "negative": kept[-1]},
               os.path.join(job["work"], "prompts.pt"))


def render(job):
    import numpy
    from PIL import Image
    from diffusers import AutoencoderKLWan, UniPCMultistepScheduler, WanVACEPipeline
    if not torch.cuda.is_available():
        raise RuntimeError("PyTorch can't use this computer's GPU (CUDA).")
    device = "cuda"
    send("stage", text="Loading the video model\u2026")
    model = job["model"]
    vae = AutoencoderKLWan.from_pretrained(os.path.join(model, "vae"), torch_dtype=torch.float32)
    pipe = WanVACEPipeline.from_pretrained(model, vae=vae, torch_dtype=torch.bfloat16,
                                           text_encoder=None, tokenizer=None)
    pipe.scheduler = UniPCMultistepScheduler.from_config(
        pipe.scheduler.config, flow_shift=job.get("flow_shift", 3.0))
    pipe.to(device)
    prompts = torch.load(os.path.join(job["work"], "prompts.pt"))
    negative = prompts["negative"].unsqueeze(0).to(device, torch.bfloat16)
    steps = job["steps"]
    scenes = job["scenes"]
    for i, scene in enumerate(scenes):
        folder = os.path.join(job["work"], scene["id"])
        os.makedirs(folder, exist_ok=True)
        references = [Image.open(path).convert("RGB") for path in scene.get("references") or []]
        started = time.time()
        send("stage", text="Scene %d of %d: starting\u2026" % (i + 1, len(scenes)))

        def on_step(pipeline, index, timestep, values, i=i, started=started):
            send("step", scene=i, step=index + 1, steps=steps,
                 seconds=round(time.time() - started, 2))
            return values

        result = pipe(prompt_embeds=prompts["scenes"][i].unsqueeze(0).to(device, torch.bfloat16),
                      negative_prompt_embeds=negative, reference_images=references or None,
                      height=job["height"], width=job["width"], num_frames=scene["frames"],
                      num_inference_steps=steps, guidance_scale=job["guidance"],
                      generator=torch.Generator("cpu").manual_seed(scene["seed"]),
                      output_type="np", callback_on_step_end=on_step)
        frames = result.frames[0]
        for k, frame in enumerate(frames):
            pixels = numpy.round(numpy.clip(frame, 0, 1) * 255).astype(numpy.uint8)
            Image.fromarray(pixels, "RGB").save(os.path.join(folder, "%04d.jpg" % k), quality=94)
        send("scene_done", scene=i, id=scene["id"], frames=len(frames),
             seconds=round(time.time() - started, 1))
        del result, frames
        gc.collect()
        torch.cuda.empty_cache()


def main():
    try:
        command = sys.argv[1]
        job = None
        if command != "check":
            with open(sys.argv[2], encoding="utf-8") as file:
                job = json.load(file)
        {"check": check, "encode": encode, "render": render}[command](job)
    except Exception as error:
        text = str(error) or type(error).__name__
        if "out of memory" in text.lower():
            text = "out of memory: " + text
        send("error", text=text, detail=traceback.format_exc()[-2000:])
        sys.exit(1)
    send("done")
    sys.exit(0)


main()
)PY";
} // namespace

// Without the line break that opens the literal.
const std::string_view kHelperScript = kScriptText.substr(1);

// The event names and keys the script prints must match those read in HelperEvents.cpp: a renamed
// key would make its event Kind::Other or leave a default value, without an error. Writing the
// text anew also keeps the copy on disk in step with this program after an update. The folder of
// `script` must be the one HelperSetup::script() points into, or stream() would start another
// file.
void writeScript(const std::filesystem::path& script) {
    // Comes first, because the temporary file needs an existing folder; nothing happens when the
    // folder is already there.
    std::filesystem::create_directories(script.parent_path());
    // The new text goes to a temporary path, so a failed or partial write does not touch the
    // script already in place.
    PendingFile pending(script);
    // The view covers the script's characters without the literal's closing zero byte, so the file
    // ends with the line break after main().
    Output::writeBytes(pending.tempPath(), kHelperScript, "the video model's helper");
    // Reached only when the write did not throw; until here the old script keeps its name and
    // content.
    pending.commit();
}

} // namespace kestrova::VideoModel
