#pragma once
// Shared by the fuzz targets: the layers under test open files, so each input is written to
// a scratch file first.

#include "core/KestrovaError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kestrova::fuzz {

// A file holding the fuzzer's bytes, removed when this goes out of scope. One per process:
// libFuzzer runs inputs one after another.
class InputFile {
public:
    InputFile(const uint8_t* data, size_t size, const std::string& ext) {
        m_path = std::filesystem::temp_directory_path() /
                 ("kestrova-fuzz-" + std::to_string(::getpid()) + "." + ext);
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ~InputFile() {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Runs one step of the layer under test: a clean refusal is a correct answer to bad bytes;
// anything else escapes and is a finding.
template <typename Step> void refusedOrDone(Step step) {
    try {
        step();
    } catch (const KestrovaError&) {
    }
}

} // namespace kestrova::fuzz
