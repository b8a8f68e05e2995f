// What the fuzz targets share: a scratch folder of the process's own for the files the readers
// open, the input written there, and the settings of a headless run over the repository's pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "world_run/world_run_match.h"

namespace KorvaneFuzz {

// The repository root (ending in "/"), where the pack's content lies.
std::string repositoryRoot();

// A folder made for this process (ending in "/"), removed when it ends.
const std::string &scratchFolder();

// Writes the bytes to name in the scratch folder; returns the path.
std::string writeInput(const std::string &name, const uint8_t *data, std::size_t size);

// For the engine's own readers: not headless (where the model and sound readers read nothing),
// and errors without a stack trace (every refused input would otherwise walk the stack).
void useFileReaders();

// The settings of a headless run over the repository's data (the world-run tool's own), the
// user's folder inside the scratch folder; errors without a stack trace.
void useHeadlessGameSettings();

// The pack's two-faction match on drill_square that the world-run tool plays with the orders
// ("economy": four workers each and their buildings; "skirmish": the fighters alone), stepped
// inline so that an input runs alike every time.
KorvaneWorldRun::WorldRunOptions packMatchOptions(const std::string &orders);

// Stops the process as a fuzzer finding (libFuzzer keeps the input) with the message.
[[noreturn]] void finding(const std::string &message);

}  // namespace KorvaneFuzz
