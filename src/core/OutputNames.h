#pragma once
// Inside the core: how a result's name is built and reserved, shared by Output::url and
// PendingFile (which moves on to the next free name when another program took one).

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova::Output::detail {

// The largest counter tried before a folder counts as full; names keep room for it.
constexpr int kLastCounter = 9999;
// Hidden partial files start with this; a reservation is this followed by its name.
constexpr std::string_view kPartialPrefix = ".kestrova-partial.";

// "<stem>.<ext>" for counter 1, else "<stem> <counter>.<ext>", in `folder`.
std::filesystem::path nameWithCounter(const std::filesystem::path& folder, const std::string& stem,
                                      const std::string& dotExt, int counter);

// The reservation of `name`: its hidden partial beside it.
std::filesystem::path reservationOf(const std::filesystem::path& name);

// Reserves the first free name from counter 1 on by creating its partial exclusively.
// Throws KestrovaError when the folder refuses the partial or every counter is taken.
std::filesystem::path reserve(const std::filesystem::path& folder, const std::string& stem,
                              const std::string& dotExt);

} // namespace kestrova::Output::detail
