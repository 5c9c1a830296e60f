#pragma once
// The local video model: its name, files and sizes, the runtime it needs, the layout of its
// folder in the app data, and the questions the rest of the program asks about it. Nothing
// is kept in memory: every answer is read from the disk when asked, so a change on disk is
// seen at the next call. Any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace kestrova::VideoModel {

struct ModelFile {
    std::string_view path; // relative to modelFolder(), "/" between levels
    std::int64_t size;
};

inline constexpr std::string_view name = "Wan 2.1 VACE 1.3B";
inline constexpr std::string_view credit = "By Alibaba's Wan team · Apache 2.0 licence";
inline constexpr std::string_view repo = "Wan-AI/Wan2.1-VACE-1.3B-diffusers";
inline constexpr std::string_view revision = "ec4d2cb062b548996b179d493fdd05340de702a1";
inline constexpr std::string_view pythonVersion = "3.12";
inline constexpr int fps = 16;

inline constexpr std::array<ModelFile, 17> files{{
    {"model_index.json", 408},
    {"scheduler/scheduler_config.json", 751},
    {"text_encoder/config.json", 850},
    {"text_encoder/model-00001-of-00003.safetensors", 4'935'812'536},
    {"text_encoder/model-00002-of-00003.safetensors", 4'983'103'192},
    {"text_encoder/model-00003-of-00003.safetensors", 1'442'935'480},
    {"text_encoder/model.safetensors.index.json", 22'476},
    {"tokenizer/special_tokens_map.json", 7'079},
    {"tokenizer/spiece.model", 4'548'313},
    {"tokenizer/tokenizer.json", 16'837'459},
    {"tokenizer/tokenizer_config.json", 61'786},
    {"transformer/config.json", 662},
    {"transformer/diffusion_pytorch_model-00001-of-00002.safetensors", 4'999'964'504},
    {"transformer/diffusion_pytorch_model-00002-of-00002.safetensors", 2'146'103'400},
    {"transformer/diffusion_pytorch_model.safetensors.index.json", 114'130},
    {"vae/config.json", 724},
    {"vae/diffusion_pytorch_model.safetensors", 507'591'892},
}};

inline constexpr std::array<std::string_view, 9> packages{
    "torch==2.15.0",      "diffusers==0.43.0", "transformers==5.23.0",
    "accelerate==1.16.0", "ftfy==6.3.1",       "safetensors==0.8.0",
    "pillow==13.0.0",     "numpy==2.5.5",      "tokenizers==0.23.3"};

constexpr std::int64_t sumOfFiles() {
    std::int64_t sum = 0;
    for (const ModelFile& file : files) {
        sum += file.size;
    }
    return sum;
}
inline constexpr std::int64_t modelBytes = sumOfFiles();
// The estimated disk space of the Python runtime and its packages.
inline constexpr std::int64_t runtimeBytes = 2'600'000'000;
// The download size shown to the person and to agents.
inline constexpr std::int64_t totalBytes = modelBytes + runtimeBytes;

// $XDG_DATA_HOME/Kestrova/AI Video Model and the places inside it; worked out at every call.
std::filesystem::path folder();
std::filesystem::path modelFolder();    // the 17 model files
std::filesystem::path envFolder();      // the Python environment
std::filesystem::path python();         // env/bin/python
std::filesystem::path packagesMarker(); // env/kestrova-packages.txt
std::filesystem::path runtimeFolder();  // the uv tool
std::filesystem::path script();         // generate.py, the helper script
std::filesystem::path marker();         // installed.json, the record of a finished install
std::filesystem::path clipsFolder();    // the cache of finished shots

// A finished installation of this revision with these pins: "installed.json" names them
// exactly and env/bin/python is an executable file. The model files are not examined.
bool isInstalled();
// env/bin/python is executable and the package marker holds exactly the pins.
bool runtimeReady();
// Physical memory in GiB, rounded half away from zero.
int memoryGB();
// Why this computer cannot run the model; none when it can.
std::optional<std::string> unsupportedReason();
// Free bytes on the volume of the home folder; 0 when unknown.
std::int64_t freeBytes();
// Bytes of the model files present so far, finished or still arriving (".part").
std::int64_t downloadedModelBytes();
// The size of one file; none when missing or unreadable.
std::optional<std::int64_t> size(const std::filesystem::path& file);
// The space the whole model folder takes on disk (allocated blocks, hidden files included,
// links not followed); 0 when it cannot be walked. Slow on a full folder: not on the GUI
// thread.
std::int64_t diskUsage();
// Decimal gigabytes with one decimal: "21.6 GB", "0.0 GB".
std::string gb(std::int64_t bytes);

// Installs the runtime and the model, stopping with Cancelled when `stop` is requested. On
// this platform it throws KestrovaError with unsupportedReason() at once, calling nothing
// and touching no disk.
void install(const std::function<void(const std::string& stage, double fraction)>& progress,
             std::stop_token stop);
// Deletes the model folder with everything in it; nothing when it does not exist. Refuses
// (KestrovaError) anything at that place that is not a real folder of its own, such as a
// link to another folder; a file-system error is thrown as std::filesystem_error.
void remove();

} // namespace kestrova::VideoModel
