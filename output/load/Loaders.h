#pragma once
// The loader for a target, from the engines the program offers. As SOCI's
// backends are, each engine is a library of its own that a program
// registers (registerBuiltEngines in output/load/Engines.h registers every
// engine the build found a client library for); a program that registers
// none offers no loads and needs no client library.

#include "output/load/DbTarget.h"
#include "output/load/RowLoader.h"

#include <memory>
#include <optional>
#include <string>

namespace rastolin {

using OpenLoader = std::unique_ptr<RowLoader> (*)(const DbTarget& target, const LoaderSettings& settings);

// From now on the program loads into engine with open.
void registerEngine(SqlDatabase engine, OpenLoader open);

// Why the program cannot load into the target's engine; none where it can.
std::optional<std::string> engineMissing(const DbTarget& target);

// Connects to a server at once; an SQLite file is opened with the column
// list. Throws Error for an engine the program does not offer.
std::unique_ptr<RowLoader> openRowLoader(const DbTarget& target, const LoaderSettings& settings);

namespace faults {
// The program without the engine, as if its client library had not been
// found; none gives back what was registered.
void hideEngine(std::optional<SqlDatabase> engine);
} // namespace faults

} // namespace rastolin
